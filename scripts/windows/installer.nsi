; The per-user installer of Morvane Bot Manager, in Portuguese (Brazil). Built by
; scripts/windows/make-setup, which gives it VERSION, PACKAGE (the zip's folder), LICENCE (CRLF),
; ICON, PICTURE (the welcome pages' picture), SIZE (the program's size, as a person writes it),
; FILE_LIST (the package's Delete and RMDir lines), MANIFEST_FILE (the same, one line each, for
; the next release to read) and OUT.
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
; What this release put in the folder: the next one removes what it no longer carries.
!define MANIFEST "arquivos-instalados.txt"
; Held by the running program for as long as it runs (a window's title would be Explorer's too,
; on the install folder).
!define RUNNING_MUTEX "Local\MorvaneBotManager.Aberto"

Name "${PRODUCT}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
; NSIS writes sizes with a decimal point ("24.1 MB"): the folder page says the size itself.
SpaceTexts none

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1046 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Copyright (c) 2026 Morvane. Licença MIT."

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "TextFunc.nsh"

Var OldVersion
Var FolderText

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o ${PRODUCT}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_WELCOMEFINISHPAGE_BITMAP "${PICTURE}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${PICTURE}"

!define MUI_WELCOMEPAGE_TITLE "Instalação do ${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Este assistente instala o ${PRODUCT}, que cria, atualiza e organiza os bots do otclientv8 e as caves de cada um.$\r$\n$\r$\nA instalação é só sua: vai para a sua pasta de programas e não pede permissão de administrador.$\r$\n$\r$\nSeus bots (em %APPDATA%\otclientv8\morvane\bot) não são alterados.$\r$\n$\r$\nFeche o ${PRODUCT} antes de continuar."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "$FolderText"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_WELCOMEPAGE_TEXT "Este assistente remove o ${PRODUCT} do computador: o programa, seus atalhos e sua entrada em $\"Aplicativos$\".$\r$\n$\r$\nSeus bots (em %APPDATA%\otclientv8\morvane\bot) e os registros do programa (em %APPDATA%\Morvane\Morvane Bot Manager) ficam onde estão.$\r$\n$\r$\nFeche o ${PRODUCT} antes de continuar."
!insertmacro MUI_UNPAGE_WELCOME
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

; The running program holds its exe: it must be closed first. Silent runs fail instead of asking.
; The box's buttons follow the system's language: its text names none of them. Labels are the
; function's own, and each function inserts this once.
!macro WAIT_FOR_CLOSE
    retry_close:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    IntPtrCmp $0 0 closed
    System::Call 'kernel32::CloseHandle(p r0)'
    IfSilent 0 +3
        SetErrorLevel 2
        Quit
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "O ${PRODUCT} está aberto. Feche-o e tente de novo." \
        IDRETRY retry_close
    Quit
    closed:
!macroend

Function .onInit
    !insertmacro WAIT_FOR_CLOSE
    ReadRegStr $OldVersion HKCU "${UNINSTALL_KEY}" "DisplayVersion"
    ${If} $OldVersion != ""
        StrCpy $FolderText "A versão $OldVersion, já instalada, será substituída por esta; seus bots e registros ficam onde estão.$\r$\n$\r$\nO programa ocupa ${SIZE}."
    ${Else}
        StrCpy $FolderText "O ${PRODUCT} será instalado na pasta abaixo. O programa ocupa ${SIZE}."
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro WAIT_FOR_CLOSE
FunctionEnd

; Whether a manifest's path ($R6) stays inside the folder: $R7 is 1 if it does. Nothing with
; "..", a drive or a leading separator is ever removed.
Function PathStaysInside
    StrCpy $R7 0
    StrCpy $R8 $R6 1
    ${If} $R8 == "\"
    ${OrIf} $R8 == "/"
    ${OrIf} $R6 == ""
        Return
    ${EndIf}
    StrLen $R9 $R6
    StrCpy $R8 0
    ${DoWhile} $R8 < $R9
        StrCpy $1 $R6 2 $R8
        ${If} $1 == ".."
            Return
        ${EndIf}
        StrCpy $1 $R6 1 $R8
        ${If} $1 == ":"
            Return
        ${EndIf}
        IntOp $R8 $R8 + 1
    ${Loop}
    StrCpy $R7 1
FunctionEnd

; What the release before this one installed and this one does not carry: its manifest (renamed
; aside before the files were copied) against this release's. Files first, then folders, deepest
; first, each only when empty: a file the user put in the folder is in no manifest and stays.
Function RemoveWhatThisReleaseDropped
    ClearErrors
    FileOpen $R0 "$INSTDIR\${MANIFEST}.anterior" r
    ${If} ${Errors}
        Return
    ${EndIf}
    ${Do}
        ClearErrors
        FileReadUTF16LE $R0 $R1
        ${If} ${Errors}
            ${Break}
        ${EndIf}
        ${TrimNewLines} "$R1" $R1
        StrCpy $R3 0
        FileOpen $R2 "$INSTDIR\${MANIFEST}" r
        ${Do}
            ClearErrors
            FileReadUTF16LE $R2 $R4
            ${If} ${Errors}
                ${Break}
            ${EndIf}
            ${TrimNewLines} "$R4" $R4
            ${If} $R4 == $R1
                StrCpy $R3 1
                ${Break}
            ${EndIf}
        ${Loop}
        FileClose $R2
        StrCpy $R5 $R1 2
        StrCpy $R6 $R1 "" 2
        Call PathStaysInside
        ${If} $R3 == 0
        ${AndIf} $R7 == 1
            ${If} $R5 == "F "
                Delete "$INSTDIR\$R6"
            ${ElseIf} $R5 == "D "
                RMDir "$INSTDIR\$R6"
            ${EndIf}
        ${EndIf}
    ${Loop}
    FileClose $R0
FunctionEnd

Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    ; The manifest of the release installed before steps aside while this one's files are copied;
    ; one left by an upgrade cut short is older still, and as good.
    ${IfNot} ${FileExists} "$INSTDIR\${MANIFEST}.anterior"
        Rename "$INSTDIR\${MANIFEST}" "$INSTDIR\${MANIFEST}.anterior"
    ${EndIf}
    File /r "${PACKAGE}/*.*"
    File "/oname=${MANIFEST}" "${MANIFEST_FILE}"
    Call RemoveWhatThisReleaseDropped
    Delete "$INSTDIR\${MANIFEST}.anterior"
    WriteUninstaller "$INSTDIR\desinstalar.exe"
    ; The working folder is the install folder: the program reads its assets from there first.
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\desinstalar.exe"'
    ; Run in place ("_?="), the uninstaller's exit code is its own: 2 where it refused. Without
    ; it, NSIS's first step copies the uninstaller away and returns before it decides.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\desinstalar.exe" /S _?=$INSTDIR'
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
    Delete "$INSTDIR\${MANIFEST}"
    Delete "$INSTDIR\${MANIFEST}.anterior"
    Delete "$INSTDIR\desinstalar.exe"
    RMDir "$INSTDIR"
    ; Run in place, the uninstaller's own file cannot go while it runs: a hidden command file
    ; removes it, and the folder if that leaves it empty, once it has ended (a minute at most),
    ; then itself. The folder's name reaches it through the environment, where no code page can
    ; change it.
    ${If} ${FileExists} "$INSTDIR\desinstalar.exe"
        System::Call 'kernel32::SetEnvironmentVariableW(w "MORVANE_PASTA", w "$INSTDIR")'
        FileOpen $0 "$TEMP\morvane-desinstalar.cmd" w
        FileWrite $0 '@echo off$\r$\nset n=0$\r$\n:again$\r$\n'
        FileWrite $0 'if not exist "%MORVANE_PASTA%\desinstalar.exe" goto gone$\r$\n'
        FileWrite $0 'del /f /q "%MORVANE_PASTA%\desinstalar.exe" >nul 2>&1$\r$\n'
        FileWrite $0 'if not exist "%MORVANE_PASTA%\desinstalar.exe" goto gone$\r$\n'
        FileWrite $0 'set /a n+=1$\r$\nif %n% geq 60 goto end$\r$\n'
        FileWrite $0 'ping -n 2 127.0.0.1 >nul$\r$\ngoto again$\r$\n'
        FileWrite $0 ':gone$\r$\nrmdir "%MORVANE_PASTA%" >nul 2>&1$\r$\n:end$\r$\ndel "%~f0"$\r$\n'
        FileClose $0
        SetOutPath "$TEMP"  ; the command's working folder, which must not be the one it removes
        ExecShell "" "$SYSDIR\cmd.exe" '/d /c "$TEMP\morvane-desinstalar.cmd"' SW_HIDE
    ${EndIf}
SectionEnd
