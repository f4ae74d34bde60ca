# Installs the program in bin/ and its assets in share/morvane-bot-manager/ (which it finds from
# its own place), with a desktop entry, and packs it as a .deb and a .tar.gz.
configure_file(${PROJECT_SOURCE_DIR}/packaging/morvane-bot-manager.desktop.in
               ${PROJECT_BINARY_DIR}/morvane-bot-manager.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morvane-bot-manager.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# What Debian asks of every package: the copyright, a changelog and a manual page, the latter two
# compressed as dpkg expects (gzip -9n: no name or time inside, so every build is the same).
set(MORVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/morvane-bot-manager)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${MORVANE_DOC_DIR})
find_program(GZIP gzip REQUIRED)
foreach(doc changelog morvane-bot-manager.1)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${doc}.gz
        COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/${doc} > ${PROJECT_BINARY_DIR}/${doc}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/${doc} VERBATIM)
    list(APPEND MORVANE_COMPRESSED_DOCS ${PROJECT_BINARY_DIR}/${doc}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${MORVANE_COMPRESSED_DOCS})
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${MORVANE_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/morvane-bot-manager.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What software centres show (AppStream), and what lintian is told about the template.
configure_file(${PROJECT_SOURCE_DIR}/packaging/example.morvane.botmanager.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/example.morvane.botmanager.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/example.morvane.botmanager.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME morvane-bot-manager)

set(CPACK_PACKAGE_NAME morvane-bot-manager)
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_CONTACT "Morvane <suporte@morvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gerenciador das pastas de bots do otclientv8")
# Lines of at most 80 characters, as Debian's terminals show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Lista os bots do cliente de jogo otclientv8, cria um bot a partir do\n"
    "modelo, exclui (para a lixeira, com Ctrl+Z para desfazer), renomeia e abre\n"
    "bots, desinstala todos e, para cada bot, liga e desliga categorias inteiras\n"
    "de caves da biblioteca que acompanha o programa.")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries it links come from dpkg-shlibdeps; these are what it loads or starts by name:
# among them libarchive and libgit2, opened on a command's first use (their packages are the ones
# that hold the files of the names it opens).
set(MORVANE_OPENED_PACKAGES "")
foreach(soname ${MORVANE_ARCHIVE_SONAME} ${MORVANE_GIT2_SONAME})
    execute_process(COMMAND dpkg-query --search "*/${soname}" OUTPUT_VARIABLE owner
        COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCH "^[^:]+" package "${owner}")
    string(APPEND MORVANE_OPENED_PACKAGES ", ${package}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, fonts-liberation, fonts-lato, fonts-noto-color-emoji, xdg-utils${MORVANE_OPENED_PACKAGES}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
