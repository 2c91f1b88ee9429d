; The Windows installer of Стеллана (Debian's makensis, from scripts/windows.sh):
;   makensis -DVERSION=1.0a -DFILES=<the deployed folder> -DOUTFILE=<setup.exe> stellana.nsi
; Per user by default (no administrator needed): the program goes to
; %LOCALAPPDATA%\Programs\Стеллана, a Start menu entry "Стеллана" starts it in
; the catalogue folder %LOCALAPPDATA%\Стеллана, and the uninstaller removes the
; program and leaves the catalogues alone. /S installs silently; /D=folder
; chooses another folder.
; A 64-bit installer: Wine and Windows run it without their 32-bit parts.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"

Name "Стеллана"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Стеллана"
InstallDirRegKey HKCU "Software\Стеллана" "InstallFolder"
BrandingText "Стеллана ${VERSION}"

!define MUI_ICON "${FILES}\stellana.ico"
!define MUI_UNICON "${FILES}\stellana.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\stellana-launch.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Запустить Стеллану"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Стеллана"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

VIProductVersion "${NUMERIC_VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "Стеллана"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка Стелланы"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "Стеллана project"

Section "Стеллана"
  SetOutPath "$INSTDIR"
  File /r "${FILES}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Стеллана.lnk" "$INSTDIR\stellana-launch.exe" "" "$INSTDIR\stellana.exe" 0
  WriteRegStr HKCU "Software\Стеллана" "InstallFolder" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Стеллана"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Стеллана project"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\stellana.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only the program's own files go: the catalogue folder
; (%LOCALAPPDATA%\Стеллана) and any catalogue elsewhere stay.
Section "Uninstall"
  Delete "$SMPROGRAMS\Стеллана.lnk"
  !include "${FILES_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "Software\Стеллана"
SectionEnd
