; The updater's installer: puts tresk.exe into the suite's program folder, where it keeps
; that installation up to date, treskctl.exe (the support tool) beside it, and an
; uninstaller that removes only what this installer put there. makensis gets VERSION,
; SOURCE (the folder holding both programs) and OUTFILE from the build.
; A 64-bit installer, as tresk.exe is a 64-bit program.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"

Name "Tresk ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Valdane\Omnar"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Dutch"
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_DUTCH} "ProductName" "Tresk"
VIAddVersionKey /LANG=${LANG_DUTCH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_DUTCH} "FileDescription" "Tresk installatie"
VIAddVersionKey /LANG=${LANG_DUTCH} "LegalCopyright" "Tresk"

Section "Tresk"
  SetOutPath "$INSTDIR"
  File "${SOURCE}\tresk.exe"
  File "${SOURCE}\treskctl.exe"
  WriteUninstaller "$INSTDIR\tresk-uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresk" "DisplayName" "Tresk"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresk" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresk" "UninstallString" '"$INSTDIR\tresk-uninstall.exe"'
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresk" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresk" "NoModify" 1
  WriteRegDWORD HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresk" "NoRepair" 1
SectionEnd

; The suite's files, its updates.ini and the session log stay: they are not the installer's.
Section "Uninstall"
  Delete "$INSTDIR\tresk.exe"
  Delete "$INSTDIR\treskctl.exe"
  Delete "$INSTDIR\tresk-uninstall.exe"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresk"
SectionEnd
