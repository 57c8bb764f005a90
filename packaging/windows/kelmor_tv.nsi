; The Windows installer of Kelmor TV (NSIS). scripts/windows/installer.sh stages the program and runs
; makensis with VERSION, STAGE (the staged program folder) and OUTFILE defined.
;
; Per machine: Program Files\KelmorTV, a Start menu entry for everyone, and optionally the board in full
; screen when Windows starts (for a TV computer). The uninstaller leaves each user's settings, pictures
; and music unless "Remove my settings" is chosen (or /REMOVESETTINGS given to a silent uninstall).
; A silent install (/S) takes /AUTOSTART to choose the start with Windows. A 64-bit installer, as the
; program is.
Target amd64-unicode
!include "FileFunc.nsh"
!insertmacro un.GetParameters
!insertmacro un.GetOptions
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "x64.nsh"

!define PRODUCT "Kelmor TV"
!define APPKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KelmorTV"
!define RUNKEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\KelmorTV"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
Icon "${STAGE}\..\app_icon.ico"
UninstallIcon "${STAGE}\..\app_icon.ico"
VIProductVersion "${FILEVERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "Kelmor"
VIAddVersionKey "FileDescription" "${PRODUCT} o'rnatuvchisi"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) Kelmor"

Page components
Page directory
Page instfiles
UninstPage components
UninstPage instfiles


Section "Kelmor TV" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\kelmor_tv_app.exe"
    WriteRegStr HKLM "${APPKEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${APPKEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${APPKEY}" "Publisher" "Kelmor"
    WriteRegStr HKLM "${APPKEY}" "DisplayIcon" "$INSTDIR\kelmor_tv_app.exe"
    WriteRegStr HKLM "${APPKEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${APPKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${APPKEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${APPKEY}" "NoModify" 1
    WriteRegDWORD HKLM "${APPKEY}" "NoRepair" 1
SectionEnd

Section /o "Windows bilan birga to'liq ekranda ishga tushirish" SecAutostart
    WriteRegStr HKLM "${RUNKEY}" "KelmorTV" '"$INSTDIR\kelmor_tv_app.exe" --fullscreen'
SectionEnd


Section "un.Kelmor TV" SecUnProgram
    SectionIn RO
    DeleteRegValue HKLM "${RUNKEY}" "KelmorTV"
    Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"
    RMDir /r "$INSTDIR"
    DeleteRegKey HKLM "${APPKEY}"
SectionEnd

; The settings, pictures and music of the user who uninstalls.
Section /o "un.Sozlamalarimni ham o'chirish" SecUnSettings
    SetShellVarContext current
    RMDir /r "$APPDATA\KelmorTV"
    RMDir /r "$LOCALAPPDATA\KelmorTV"
    SetShellVarContext all
SectionEnd

; Section flags are known once the sections are.
Function .onInit
    SetShellVarContext all
    SetRegView 64
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/AUTOSTART" $R1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext all
    SetRegView 64
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/REMOVESETTINGS" $R1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecUnSettings}
    ${EndIf}
FunctionEnd
