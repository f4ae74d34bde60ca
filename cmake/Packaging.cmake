# Installs the program in bin/ and its assets in share/morvane-bot-manager/, with a desktop entry
# that starts it there (the tool reads its assets from its working directory), and packs it as a
# .deb and a .tar.gz.
configure_file(${PROJECT_SOURCE_DIR}/packaging/morvane-bot-manager.desktop.in
               ${PROJECT_BINARY_DIR}/morvane-bot-manager.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/morvane-bot-manager.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_PACKAGE_NAME morvane-bot-manager)
set(CPACK_PACKAGE_VENDOR "Morvane")
set(CPACK_PACKAGE_CONTACT "Morvane <suporte@morvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Gerenciador das pastas de bots do otclientv8")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), qt6-qpa-plugins, fonts-liberation, fonts-lato, fonts-noto-color-emoji, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
include(CPack)
