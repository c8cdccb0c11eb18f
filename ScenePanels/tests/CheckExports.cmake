# Lists the library's defined dynamic symbols and fails unless every module entry point is there unmangled.
execute_process(COMMAND nm -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(names
  ScenePanelsInitializeForKALTO ScenePanelsSetupRegistrationForKALTO ScenePanelsDefineModuleResourcesForKALTO
  ScenePanelsSetupMetatypesForKALTO ScenePanelsRegisterUserSettingsForKALTO ScenePanelsSetupFileStructureForKALTO
  ScenePanelsSetupFactoriesForKALTO ScenePanelsFactoryResetKALTO ScenePanelsOnKALTOExit
  ScenePanelsSetUpdateCheckerForKALTO ScenePanelsSetupManualsForKALTO ScenePanelsSetupUIThemesForKALTO
  ScenePanelsSetupUIForKALTO AddScenePanelsFunctionsToModuleManager)
foreach(name ${names})
  if(NOT symbols MATCHES " T ${name}\n")
    message(FATAL_ERROR "entry point ${name} is not exported under its plain name")
  endif()
endforeach()
list(LENGTH names count)
message(STATUS "${count} entry points exported")
