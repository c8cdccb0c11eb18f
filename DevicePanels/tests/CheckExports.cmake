# Lists the library's defined dynamic symbols and fails unless every module entry point is there under its name:
# the hooks unmangled, the registration function under its namespace-qualified name.
execute_process(COMMAND nm -DC --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(names
  DevicePanelsInitializeForKALTO DevicePanelsSetupRegistrationForKALTO DevicePanelsDefineModuleResourcesForKALTO
  DevicePanelsSetupMetatypesForKALTO DevicePanelsRegisterUserSettingsForKALTO DevicePanelsSetupFileStructureForKALTO
  DevicePanelsSetupFactoriesForKALTO DevicePanelsSetUpdateCheckerForKALTO DevicePanelsSetupManualsForKALTO
  DevicePanelsSetupUIThemesForKALTO DevicePanelsSetupUIForKALTO DevicePanelsOnKALTOExit DevicePanelsFactoryResetKALTO)
foreach(name ${names})
  if(NOT symbols MATCHES " T ${name}\n")
    message(FATAL_ERROR "entry point ${name} is not exported under its plain name")
  endif()
endforeach()
if(NOT symbols MATCHES " T KALTO::AddDevicePanelsFunctionsToModuleManager\\(\\)\n")
  message(FATAL_ERROR "KALTO::AddDevicePanelsFunctionsToModuleManager() is not exported")
endif()
list(LENGTH names count)
math(EXPR count "${count} + 1")
message(STATUS "${count} entry points exported")
