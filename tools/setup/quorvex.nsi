; The Quorvex setup program: the five VST effects into a VST folder the user chooses, Plexwrap.dll
; and plexwrap-manager.exe into their own folder (on 64-bit Windows the 64-bit set beside them, in
; "x64", with its effects in a VST folder of their own), the five effects wrapped for DirectX hosts
; (Plexwrap.ini written by the manager) and the adapter registered in each width. The uninstaller
; unregisters and removes exactly what was installed.
;
; Silent installation: quorvex-setup.exe /S [/VST=folder] [/VST64=folder] [/D=install folder]
; (/D= last, without quotes). Silent removal: Uninstall.exe /S.
;
; makensis -DBIN32=<win32 bin> -DBIN64=<win64 bin> -DOUTFILE=<setup.exe> quorvex.nsi

Unicode true
!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh
!include x64.nsh

!ifndef BIN32 | BIN64 | OUTFILE
  !error "define BIN32, BIN64 and OUTFILE"
!endif

!define PRODUCT "Quorvex Plexwrap"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvexPlexwrap"
!define MANAGER "plexwrap-manager.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Quorvex Plexwrap"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
SetCompressor /SOLID lzma

Var VstDir
Var VstDir64
; The outermost folder each of the three folders needed that did not exist before (empty: none);
; the uninstaller removes the folders it created, from the inside out up to that one.
Var CreatedVstDir
Var CreatedVstDir64
Var CreatedInstDir

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME

!define MUI_PAGE_HEADER_TEXT "Plexwrap and its manager"
!define MUI_PAGE_HEADER_SUBTEXT "Where Plexwrap.dll and the manager go."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Plexwrap.dll (the DirectX adapter) and plexwrap-manager.exe are installed in this folder."
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "VST folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where your host looks for VST effects."
!define MUI_DIRECTORYPAGE_TEXT_TOP "KSTremolo, KSLoFi, KSOverdrive, Caromel and Vorlune (32-bit) are installed in this VST folder. Choose the folder your host scans for VST plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $VstDir
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "64-bit VST folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where your 64-bit host looks for VST effects."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 64-bit builds of the five effects are installed in this folder. Choose the folder your 64-bit host scans for VST plug-ins."
!define MUI_DIRECTORYPAGE_VARIABLE $VstDir64
!define MUI_PAGE_CUSTOMFUNCTION_PRE Skip64BitPage
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES

!define MUI_FINISHPAGE_RUN "$INSTDIR\${MANAGER}"
!define MUI_FINISHPAGE_RUN_TEXT "Start the Plexwrap manager to wrap more VST effects"
!define MUI_FINISHPAGE_RUN_PARAMETERS "--folder $\"$VstDir$\" --scan"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  StrCpy $VstDir "$PROGRAMFILES\VstPlugins"
  StrCpy $VstDir64 "$PROGRAMFILES64\VstPlugins"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VST=" $R1
  ${IfNot} ${Errors}
    StrCpy $VstDir $R1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/VST64=" $R1
  ${IfNot} ${Errors}
    StrCpy $VstDir64 $R1
  ${EndIf}
FunctionEnd

Function Skip64BitPage
  ${IfNot} ${RunningX64}
    Abort
  ${EndIf}
FunctionEnd

; Wraps the five effects of one width and registers that width's adapter, through its manager.
!macro WrapAndRegister MANAGER_PATH EFFECT_DIR
  !insertmacro Manage '"${MANAGER_PATH}" add "${EFFECT_DIR}\KSTremolo.dll"'
  !insertmacro Manage '"${MANAGER_PATH}" add "${EFFECT_DIR}\KSLoFi.dll"'
  !insertmacro Manage '"${MANAGER_PATH}" add "${EFFECT_DIR}\KSOverdrive.dll"'
  !insertmacro Manage '"${MANAGER_PATH}" add "${EFFECT_DIR}\Caromel.dll"'
  !insertmacro Manage '"${MANAGER_PATH}" add "${EFFECT_DIR}\Vorlune.dll"'
  !insertmacro Manage '"${MANAGER_PATH}" register'
!macroend

!macro Manage COMMAND
  nsExec::ExecToLog '${COMMAND}'
  Pop $0
  ${If} $0 != 0
    DetailPrint "plexwrap-manager ended with status $0"
  ${EndIf}
!macroend

!macro InstallEffects SOURCE
  File /oname=KSTremolo.dll "${SOURCE}\KSTremolo.dll"
  File /oname=KSLoFi.dll "${SOURCE}\KSLoFi.dll"
  File /oname=KSOverdrive.dll "${SOURCE}\KSOverdrive.dll"
  File /oname=Caromel.dll "${SOURCE}\Caromel.dll"
  File /oname=Vorlune.dll "${SOURCE}\Vorlune.dll"
!macroend

!macro RemoveEffects FOLDER
  Delete "${FOLDER}\KSTremolo.dll"
  Delete "${FOLDER}\KSLoFi.dll"
  Delete "${FOLDER}\KSOverdrive.dll"
  Delete "${FOLDER}\Caromel.dll"
  Delete "${FOLDER}\Vorlune.dll"
!macroend

; OUT: the outermost folder on the way to FOLDER that does not exist yet, or "" when FOLDER exists.
!macro OutermostMissing FOLDER OUT
  StrCpy ${OUT} ""
  Push $R0
  StrCpy $R0 "${FOLDER}"
  ${DoUntil} ${FileExists} "$R0\*.*"
    StrCpy ${OUT} $R0
    ${GetParent} $R0 $R0
    ${IfThen} $R0 == "" ${|} ${ExitDo} ${|}
  ${Loop}
  Pop $R0
!macroend

; Removes FOLDER and its parents up to OUTERMOST (as recorded by OutermostMissing), each only when
; empty; nothing when OUTERMOST is empty.
!macro RemoveCreatedFolders FOLDER OUTERMOST
  ${If} "${OUTERMOST}" != ""
    Push $R0
    StrCpy $R0 "${FOLDER}"
    ${Do}
      RMDir $R0
      ${If} $R0 == "${OUTERMOST}"
      ${OrIf} $R0 == ""
        ${ExitDo}
      ${EndIf}
      ${GetParent} $R0 $R0
    ${Loop}
    Pop $R0
  ${EndIf}
!macroend

Section "Install"
  ; Before any folder is made, so that one folder's parents do not count as there for another.
  !insertmacro OutermostMissing $VstDir $CreatedVstDir
  !insertmacro OutermostMissing $INSTDIR $CreatedInstDir
  StrCpy $CreatedVstDir64 ""
  ${If} ${RunningX64}
    !insertmacro OutermostMissing $VstDir64 $CreatedVstDir64
  ${EndIf}
  SetOutPath $VstDir
  !insertmacro InstallEffects "${BIN32}"

  SetOutPath $INSTDIR
  File "${BIN32}\Plexwrap.dll"
  File "${BIN32}\${MANAGER}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ${If} ${RunningX64}
    SetOutPath $VstDir64
    !insertmacro InstallEffects "${BIN64}"
    SetOutPath "$INSTDIR\x64"
    File /oname=Plexwrap.dll "${BIN64}\Plexwrap.dll"
    File /oname=${MANAGER} "${BIN64}\${MANAGER}"
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} (VST effects and DirectX adapter)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quorvex"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "VstFolder" "$VstDir"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "CreatedVstFolder" $CreatedVstDir
  WriteRegStr HKLM "${UNINSTALL_KEY}" "CreatedInstallFolder" $CreatedInstDir
  ${If} ${RunningX64}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "VstFolder64" "$VstDir64"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "CreatedVstFolder64" $CreatedVstDir64
  ${EndIf}

  CreateDirectory "$SMPROGRAMS\Quorvex"
  CreateShortCut "$SMPROGRAMS\Quorvex\Plexwrap Manager.lnk" "$INSTDIR\${MANAGER}"
  CreateShortCut "$SMPROGRAMS\Quorvex\Uninstall Quorvex Plexwrap.lnk" "$INSTDIR\Uninstall.exe"

  DetailPrint "Wrapping the effects for DirectX hosts and registering Plexwrap (32-bit)"
  !insertmacro WrapAndRegister "$INSTDIR\${MANAGER}" "$VstDir"
  ${If} ${RunningX64}
    DetailPrint "Wrapping the effects for DirectX hosts and registering Plexwrap (64-bit)"
    !insertmacro WrapAndRegister "$INSTDIR\x64\${MANAGER}" "$VstDir64"
  ${EndIf}
SectionEnd

Section "Uninstall"
  ReadRegStr $VstDir HKLM "${UNINSTALL_KEY}" "VstFolder"
  ReadRegStr $CreatedVstDir HKLM "${UNINSTALL_KEY}" "CreatedVstFolder"
  ReadRegStr $VstDir64 HKLM "${UNINSTALL_KEY}" "VstFolder64"
  ReadRegStr $CreatedVstDir64 HKLM "${UNINSTALL_KEY}" "CreatedVstFolder64"
  ReadRegStr $CreatedInstDir HKLM "${UNINSTALL_KEY}" "CreatedInstallFolder"

  ${If} ${FileExists} "$INSTDIR\${MANAGER}"
    !insertmacro Manage '"$INSTDIR\${MANAGER}" unregister'
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\x64\${MANAGER}"
    !insertmacro Manage '"$INSTDIR\x64\${MANAGER}" unregister'
  ${EndIf}

  ${If} $VstDir != ""
    !insertmacro RemoveEffects $VstDir
    !insertmacro RemoveCreatedFolders $VstDir $CreatedVstDir
  ${EndIf}
  ${If} $VstDir64 != ""
    !insertmacro RemoveEffects $VstDir64
    !insertmacro RemoveCreatedFolders $VstDir64 $CreatedVstDir64
  ${EndIf}

  Delete "$INSTDIR\x64\Plexwrap.dll"
  Delete "$INSTDIR\x64\${MANAGER}"
  Delete "$INSTDIR\x64\Plexwrap.ini"
  RMDir "$INSTDIR\x64"
  Delete "$INSTDIR\Plexwrap.dll"
  Delete "$INSTDIR\${MANAGER}"
  Delete "$INSTDIR\Plexwrap.ini"
  Delete "$INSTDIR\Uninstall.exe"
  !insertmacro RemoveCreatedFolders $INSTDIR $CreatedInstDir

  Delete "$SMPROGRAMS\Quorvex\Plexwrap Manager.lnk"
  Delete "$SMPROGRAMS\Quorvex\Uninstall Quorvex Plexwrap.lnk"
  RMDir "$SMPROGRAMS\Quorvex"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
