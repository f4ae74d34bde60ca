; The per-user installer of Morvane Bot Manager, in Portuguese (Brazil). Built by
; scripts/windows/make-setup, which gives it VERSION, PACKAGE (the zip's folder), LICENCE (CRLF),
; ICON, FILE_LIST (the package's Delete and RMDir lines) and OUT.
; Installs without administrator rights into %LOCALAPPDATA%\Programs\Morvane Bot Manager, the
; program and its assets together; the uninstaller removes only what the installer put there.
; A 64-bit setup for the 64-bit program (a 64-bit Windows may lack the 32-bit layer).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS Win10

!define PRODUCT "Morvane Bot Manager"
!define PUBLISHER "Morvane"
!define EXE "morvane-bot-manager.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaneBotManager"

Name "${PRODUCT}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Copyright (c) 2026 Morvane. Licença MIT."

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT}"
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_WELCOMEPAGE_TEXT "Este assistente remove o ${PRODUCT} do computador: o programa, seus atalhos e sua entrada em $\"Aplicativos$\".$\r$\n$\r$\nSeus bots (em %APPDATA%\otclientv8\morvane\bot) e os registros do programa (em %APPDATA%\Morvane\Morvane Bot Manager) ficam onde estão.$\r$\n$\r$\nFeche o ${PRODUCT} antes de continuar."
!insertmacro MUI_UNPAGE_WELCOME
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

; The running program holds its exe: it must be closed first. Silent runs fail instead of asking.
; Labels are the function's own, and each function inserts this once.
!macro WAIT_FOR_CLOSE
    retry_close:
    FindWindow $0 "" "${PRODUCT}"
    StrCmp $0 0 closed
    IfSilent 0 +3
        SetErrorLevel 2
        Quit
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "O ${PRODUCT} está aberto. Feche-o e clique em $\"Repetir$\"." \
        IDRETRY retry_close
    Quit
    closed:
!macroend

Function .onInit
    !insertmacro WAIT_FOR_CLOSE
FunctionEnd

Function un.onInit
    !insertmacro WAIT_FOR_CLOSE
FunctionEnd

Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    File /r "${PACKAGE}/*.*"
    WriteUninstaller "$INSTDIR\desinstalar.exe"
    ; The working folder is the install folder: the program reads its assets from there first.
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Atalho na área de trabalho" SecDesktop
    SetOutPath "$INSTDIR"
    CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
SectionEnd

Section "Uninstall"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$DESKTOP\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Only what the installer put there; a file the user added to the folder keeps it.
    !include "${FILE_LIST}"
    Delete "$INSTDIR\desinstalar.exe"
    RMDir "$INSTDIR"
SectionEnd
