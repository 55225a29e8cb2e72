; The Windows installer (make package-windows). CMake passes what the build knows:
;   VERSION  the project version, e.g. 1.0.0
;   PROGRAM  the .exe to install     GUIDE    the Windows user's guide, GUIDE.txt
;   CLI      tarvex-cli.exe, installed beside the program (the PATH is left as it is)
;   STATION  tarvex-station.exe, the operator's station window, beside it with its own shortcut
;   ICON     the program's .ico      OUTFILE  the installer to write
;   LOCALE   the folder of both programs' catalogs, installed as locale beside them
Unicode true
; The 64-bit stub: the program is 64-bit, and a 32-bit installer would land in the 32-bit views
; of Program Files and the registry.
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all

!include MUI2.nsh
!include FileFunc.nsh

!define PRODUCT "Tarvex Accelerometer Programmer"
!define PUBLISHER "Tarvex"
!define EXE "tarvex-programmer.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvexAccelerometerProgrammer"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
!define STATION_EXE "tarvex-station.exe"
!define STATION_SHORTCUT "$SMPROGRAMS\Tarvex Station.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A reinstall or an upgrade goes where the last install went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Program Files and HKLM: the program is there for every user of the machine.
Function .onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Function un.onInit
    SetShellVarContext all
    SetRegView 64
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File "/oname=${EXE}" "${PROGRAM}"
    File "/oname=${STATION_EXE}" "${STATION}"
    File "/oname=tarvex-cli.exe" "${CLI}"
    File "/oname=GUIDE.txt" "${GUIDE}"
    SetOutPath "$INSTDIR\locale"
    File /nonfatal /r "${LOCALE}/*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
    CreateShortcut "${STATION_SHORTCUT}" "$INSTDIR\${STATION_EXE}" "" "$INSTDIR\${STATION_EXE}" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as Apps & features reads it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes exactly what the installer put down. The user's settings
; (HKEY_CURRENT_USER\Software\Tarvex Controls) stay, as a reinstall expects them.
Section "Uninstall"
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\${STATION_EXE}"
    Delete "$INSTDIR\tarvex-cli.exe"
    Delete "$INSTDIR\GUIDE.txt"
    RMDir /r "$INSTDIR\locale"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Only if empty: never files the user put there.
    RMDir "$INSTDIR"
    Delete "${SHORTCUT}"
    Delete "${STATION_SHORTCUT}"
    ; Last, so that a missing key means everything above is done.
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
