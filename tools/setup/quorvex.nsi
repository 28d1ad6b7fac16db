; The Quorvex setup program: the five VST effects into a VST folder the user chooses, Plexwrap.dll
; and plexwrap-manager.exe into their own folder (on 64-bit Windows the 64-bit set beside them, in
; "x64", with its effects in a VST folder of their own), the five effects wrapped for DirectX hosts
; (Plexwrap.ini written by the manager) and the adapter registered in each width. The uninstaller
; unregisters and removes exactly what was installed.
;
; Installing again: into the same install folder only (another one is refused: exit status 3). A
; VST folder other than the last one moves the effects there: the wrapped entries follow them
; (their names, classes and settings stay) and the copies in the old folder are removed.
;
; The manager's steps are logged in Setup.log in the install folder. A step that fails stops the
; setup: exit status 2 (with /S; otherwise a message says so).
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
!define LOG "Setup.log"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\Quorvex Plexwrap"
; Installing again goes to the folder of the installation there is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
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
; The installation there was before this one (all empty when there was none): its install folder,
; its VST folders with the folders it created for them, and VST folders an earlier installation
; could not retire.
Var PreviousInstDir
Var PreviousVstDir
Var PreviousCreatedVstDir
Var PreviousVstDir64
Var PreviousCreatedVstDir64
Var OldVstDir
Var OldCreatedVstDir
Var OldVstDir64
Var OldCreatedVstDir64
; The first manager step that failed, or empty.
Var Failure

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
  SetShellVarContext all
  ReadRegStr $PreviousInstDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $PreviousVstDir HKLM "${UNINSTALL_KEY}" "VstFolder"
  ReadRegStr $PreviousCreatedVstDir HKLM "${UNINSTALL_KEY}" "CreatedVstFolder"
  ReadRegStr $PreviousVstDir64 HKLM "${UNINSTALL_KEY}" "VstFolder64"
  ReadRegStr $PreviousCreatedVstDir64 HKLM "${UNINSTALL_KEY}" "CreatedVstFolder64"
  ReadRegStr $OldVstDir HKLM "${UNINSTALL_KEY}" "OldVstFolder"
  ReadRegStr $OldCreatedVstDir HKLM "${UNINSTALL_KEY}" "OldCreatedVstFolder"
  ReadRegStr $OldVstDir64 HKLM "${UNINSTALL_KEY}" "OldVstFolder64"
  ReadRegStr $OldCreatedVstDir64 HKLM "${UNINSTALL_KEY}" "OldCreatedVstFolder64"
  ; An installation whose uninstaller is gone is no installation to carry on.
  ${IfNot} ${FileExists} "$PreviousInstDir\Uninstall.exe"
    StrCpy $PreviousInstDir ""
  ${EndIf}

  StrCpy $VstDir "$PROGRAMFILES\VstPlugins"
  StrCpy $VstDir64 "$PROGRAMFILES64\VstPlugins"
  ${If} $PreviousVstDir != ""
    StrCpy $VstDir $PreviousVstDir
  ${EndIf}
  ${If} $PreviousVstDir64 != ""
    StrCpy $VstDir64 $PreviousVstDir64
  ${EndIf}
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

Function un.onInit
  SetShellVarContext all
FunctionEnd

Function Skip64BitPage
  ${IfNot} ${RunningX64}
    Abort
  ${EndIf}
FunctionEnd

; Appends a line to the setup's log.
!macro Log TEXT
  Push $R9
  FileOpen $R9 "$INSTDIR\${LOG}" a
  FileSeek $R9 0 END
  FileWrite $R9 "${TEXT}$\r$\n"
  FileClose $R9
  Pop $R9
!macroend

; Runs one manager step (MANAGER_PATH with ARGS), which appends its command, output and exit status
; to the log. After a failure no further step runs; Failure keeps the first one.
!macro Manage MANAGER_PATH ARGS
  ${If} $Failure == ""
    nsExec::ExecToLog '"${MANAGER_PATH}" --log "$INSTDIR\${LOG}" ${ARGS}'
    Pop $0
    ${If} $0 != 0
      StrCpy $Failure `plexwrap-manager ${ARGS} ended with status $0`
      DetailPrint "$Failure"
      !insertmacro Log "$Failure"
    ${EndIf}
  ${EndIf}
!macroend

; Wraps one effect of one width: the entry that wrapped its copy in the previous VST folder (if any)
; moves to the new copy, keeping its name and classes; an effect wrapped already stays as it is.
!macro WrapEffect MANAGER_PATH EFFECT_DIR PREVIOUS_DIR EFFECT
  ${If} "${PREVIOUS_DIR}" != ""
    !insertmacro Manage "${MANAGER_PATH}" 'add "${EFFECT_DIR}\${EFFECT}.dll" --instead-of "${PREVIOUS_DIR}\${EFFECT}.dll"'
  ${Else}
    !insertmacro Manage "${MANAGER_PATH}" 'add "${EFFECT_DIR}\${EFFECT}.dll" --instead-of "${EFFECT_DIR}\${EFFECT}.dll"'
  ${EndIf}
!macroend

; Wraps the five effects of one width and registers that width's adapter, through its manager.
!macro WrapAndRegister MANAGER_PATH EFFECT_DIR PREVIOUS_DIR
  !insertmacro WrapEffect "${MANAGER_PATH}" "${EFFECT_DIR}" "${PREVIOUS_DIR}" KSTremolo
  !insertmacro WrapEffect "${MANAGER_PATH}" "${EFFECT_DIR}" "${PREVIOUS_DIR}" KSLoFi
  !insertmacro WrapEffect "${MANAGER_PATH}" "${EFFECT_DIR}" "${PREVIOUS_DIR}" KSOverdrive
  !insertmacro WrapEffect "${MANAGER_PATH}" "${EFFECT_DIR}" "${PREVIOUS_DIR}" Caromel
  !insertmacro WrapEffect "${MANAGER_PATH}" "${EFFECT_DIR}" "${PREVIOUS_DIR}" Vorlune
  !insertmacro Manage "${MANAGER_PATH}" "register"
!macroend

!macro InstallEffects SOURCE
  File /oname=KSTremolo.dll "${SOURCE}\KSTremolo.dll"
  File /oname=KSLoFi.dll "${SOURCE}\KSLoFi.dll"
  File /oname=KSOverdrive.dll "${SOURCE}\KSOverdrive.dll"
  File /oname=Caromel.dll "${SOURCE}\Caromel.dll"
  File /oname=Vorlune.dll "${SOURCE}\Vorlune.dll"
!macroend

; (A copy a host holds open goes at the next start of Windows.)
!macro RemoveEffects FOLDER
  Delete /REBOOTOK "${FOLDER}\KSTremolo.dll"
  Delete /REBOOTOK "${FOLDER}\KSLoFi.dll"
  Delete /REBOOTOK "${FOLDER}\KSOverdrive.dll"
  Delete /REBOOTOK "${FOLDER}\Caromel.dll"
  Delete /REBOOTOK "${FOLDER}\Vorlune.dll"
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

; OUT: the folder the uninstaller removes (when empty) up to for FOLDER: the outermost one that did
; not exist before this installation (NEW_CREATED) or, when FOLDER lies in a folder the previous
; installation created (PREVIOUS_CREATED), that one.
!macro CreatedFolder FOLDER NEW_CREATED PREVIOUS_CREATED OUT
  StrCpy ${OUT} "${NEW_CREATED}"
  ${If} "${PREVIOUS_CREATED}" != ""
    Push $R0
    Push $R1
    StrLen $R0 "${PREVIOUS_CREATED}"
    StrCpy $R1 "${FOLDER}" $R0
    ${If} $R1 == "${PREVIOUS_CREATED}"
      StrCpy $R1 "${FOLDER}" 1 $R0
      ${If} $R1 == ""
      ${OrIf} $R1 == "\"
        StrCpy ${OUT} "${PREVIOUS_CREATED}"
      ${EndIf}
    ${EndIf}
    Pop $R1
    Pop $R0
  ${EndIf}
!macroend

; Removes the effects a previous installation put into FOLDER, and the folders it created for them.
!macro RetireVstFolder FOLDER CREATED
  ${If} "${FOLDER}" != ""
    DetailPrint "Removing the effects from ${FOLDER}"
    !insertmacro RemoveEffects "${FOLDER}"
    !insertmacro RemoveCreatedFolders "${FOLDER}" "${CREATED}"
  ${EndIf}
!macroend

; The setup failed: told in the log and to the user (unless silent), exit status 2.
!macro FailSetup TEXT
  !insertmacro Log "${TEXT}"
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}" /SD IDOK
  SetErrorLevel 2
  Abort
!macroend

Section "Install"
  ; Installing again goes into the same folder: Plexwrap.ini, the registrations and the uninstaller
  ; are there.
  ${If} $PreviousInstDir != ""
  ${AndIf} $PreviousInstDir != $INSTDIR
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} is installed in $PreviousInstDir already. Install it into that folder again, or uninstall it first." /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}
  ; Before any folder is made, so that one folder's parents do not count as there for another.
  !insertmacro OutermostMissing $VstDir $R2
  !insertmacro OutermostMissing $INSTDIR $R3
  StrCpy $R4 ""
  ${If} ${RunningX64}
    !insertmacro OutermostMissing $VstDir64 $R4
  ${EndIf}
  !insertmacro CreatedFolder $VstDir $R2 $PreviousCreatedVstDir $CreatedVstDir
  !insertmacro CreatedFolder $VstDir64 $R4 $PreviousCreatedVstDir64 $CreatedVstDir64
  StrCpy $CreatedInstDir $R3
  ${If} $PreviousInstDir != ""
    ReadRegStr $CreatedInstDir HKLM "${UNINSTALL_KEY}" "CreatedInstallFolder"
  ${EndIf}
  ; The VST folders of the previous installation that this one leaves (empty: none).
  ${If} $PreviousVstDir == $VstDir
    StrCpy $PreviousVstDir ""
  ${EndIf}
  ${If} $PreviousVstDir64 == $VstDir64
    StrCpy $PreviousVstDir64 ""
  ${EndIf}
  SetOutPath $VstDir
  !insertmacro InstallEffects "${BIN32}"

  SetOutPath $INSTDIR
  !insertmacro Log "${PRODUCT} setup: install folder $INSTDIR, VST folder $VstDir"
  File "${BIN32}\Plexwrap.dll"
  File "${BIN32}\${MANAGER}"
  File "${BIN32}\plexwrap-bridge.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ${If} ${RunningX64}
    SetOutPath $VstDir64
    !insertmacro InstallEffects "${BIN64}"
    SetOutPath "$INSTDIR\x64"
    File /oname=Plexwrap.dll "${BIN64}\Plexwrap.dll"
    File /oname=${MANAGER} "${BIN64}\${MANAGER}"
    File /oname=plexwrap-bridge.exe "${BIN64}\plexwrap-bridge.exe"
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
  ; Until the wrapped entries have moved, the previous VST folders keep their effects: the
  ; uninstaller must know of them.
  ${If} $PreviousVstDir != ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "OldVstFolder" $PreviousVstDir
    WriteRegStr HKLM "${UNINSTALL_KEY}" "OldCreatedVstFolder" $PreviousCreatedVstDir
  ${EndIf}
  ${If} $PreviousVstDir64 != ""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "OldVstFolder64" $PreviousVstDir64
    WriteRegStr HKLM "${UNINSTALL_KEY}" "OldCreatedVstFolder64" $PreviousCreatedVstDir64
  ${EndIf}

  ; For every user of the machine.
  CreateDirectory "$SMPROGRAMS\Quorvex"
  CreateShortCut "$SMPROGRAMS\Quorvex\Plexwrap Manager.lnk" "$INSTDIR\${MANAGER}"
  CreateShortCut "$SMPROGRAMS\Quorvex\Uninstall Quorvex Plexwrap.lnk" "$INSTDIR\Uninstall.exe"

  StrCpy $Failure ""
  DetailPrint "Wrapping the effects for DirectX hosts and registering Plexwrap (32-bit)"
  !insertmacro WrapAndRegister "$INSTDIR\${MANAGER}" "$VstDir" "$PreviousVstDir"
  ${If} ${RunningX64}
    DetailPrint "Wrapping the effects for DirectX hosts and registering Plexwrap (64-bit)"
    !insertmacro WrapAndRegister "$INSTDIR\x64\${MANAGER}" "$VstDir64" "$PreviousVstDir64"
  ${EndIf}
  ${If} $Failure != ""
    !insertmacro FailSetup "The effects are installed, but wrapping them for DirectX hosts failed: $Failure. Setup.log in $INSTDIR says why."
  ${EndIf}

  ; The entries follow the effects: the copies in the VST folders left behind go, with those an
  ; earlier installation could not retire.
  !insertmacro RetireVstFolder $PreviousVstDir $PreviousCreatedVstDir
  !insertmacro RetireVstFolder $PreviousVstDir64 $PreviousCreatedVstDir64
  ${If} $OldVstDir != $VstDir
    !insertmacro RetireVstFolder $OldVstDir $OldCreatedVstDir
  ${EndIf}
  ${If} $OldVstDir64 != $VstDir64
    !insertmacro RetireVstFolder $OldVstDir64 $OldCreatedVstDir64
  ${EndIf}
  DeleteRegValue HKLM "${UNINSTALL_KEY}" "OldVstFolder"
  DeleteRegValue HKLM "${UNINSTALL_KEY}" "OldCreatedVstFolder"
  DeleteRegValue HKLM "${UNINSTALL_KEY}" "OldVstFolder64"
  DeleteRegValue HKLM "${UNINSTALL_KEY}" "OldCreatedVstFolder64"
  !insertmacro Log "Done."
SectionEnd

Section "Uninstall"
  ReadRegStr $VstDir HKLM "${UNINSTALL_KEY}" "VstFolder"
  ReadRegStr $CreatedVstDir HKLM "${UNINSTALL_KEY}" "CreatedVstFolder"
  ReadRegStr $VstDir64 HKLM "${UNINSTALL_KEY}" "VstFolder64"
  ReadRegStr $CreatedVstDir64 HKLM "${UNINSTALL_KEY}" "CreatedVstFolder64"
  ReadRegStr $OldVstDir HKLM "${UNINSTALL_KEY}" "OldVstFolder"
  ReadRegStr $OldCreatedVstDir HKLM "${UNINSTALL_KEY}" "OldCreatedVstFolder"
  ReadRegStr $OldVstDir64 HKLM "${UNINSTALL_KEY}" "OldVstFolder64"
  ReadRegStr $OldCreatedVstDir64 HKLM "${UNINSTALL_KEY}" "OldCreatedVstFolder64"
  ReadRegStr $CreatedInstDir HKLM "${UNINSTALL_KEY}" "CreatedInstallFolder"

  ; Unregistering removes every class each adapter ever registered, also for entries removed since.
  StrCpy $Failure ""
  ${If} ${FileExists} "$INSTDIR\${MANAGER}"
    !insertmacro Manage "$INSTDIR\${MANAGER}" "unregister"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\x64\${MANAGER}"
    !insertmacro Manage "$INSTDIR\x64\${MANAGER}" "unregister"
  ${EndIf}
  ${If} $Failure != ""
    ; The files stay, so that the adapter can be unregistered once the cause is mended.
    !insertmacro FailSetup "Plexwrap could not be unregistered, so nothing was removed: $Failure. Setup.log in $INSTDIR says why."
  ${EndIf}

  !insertmacro RetireVstFolder $OldVstDir $OldCreatedVstDir
  !insertmacro RetireVstFolder $OldVstDir64 $OldCreatedVstDir64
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
  Delete "$INSTDIR\x64\plexwrap-bridge.exe"
  Delete "$INSTDIR\x64\Plexwrap.ini"
  RMDir "$INSTDIR\x64"
  Delete "$INSTDIR\Plexwrap.dll"
  Delete "$INSTDIR\${MANAGER}"
  Delete "$INSTDIR\plexwrap-bridge.exe"
  Delete "$INSTDIR\Plexwrap.ini"
  Delete "$INSTDIR\${LOG}"
  Delete "$INSTDIR\Uninstall.exe"
  !insertmacro RemoveCreatedFolders $INSTDIR $CreatedInstDir

  ; The shortcuts are for all users; installations before that put them into the installing user's menu.
  Delete "$SMPROGRAMS\Quorvex\Plexwrap Manager.lnk"
  Delete "$SMPROGRAMS\Quorvex\Uninstall Quorvex Plexwrap.lnk"
  RMDir "$SMPROGRAMS\Quorvex"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Quorvex\Plexwrap Manager.lnk"
  Delete "$SMPROGRAMS\Quorvex\Uninstall Quorvex Plexwrap.lnk"
  RMDir "$SMPROGRAMS\Quorvex"
  SetShellVarContext all
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
