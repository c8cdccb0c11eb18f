#pragma once

namespace KALTO::ModuleEntryPoints
{
/// The hooks that a module library may export, each under its module's name followed by the hook's
/// ("<module name>SetupUIForKALTO"); a module record resolves them by these names (Module::resolve).
inline constexpr char const Initialize[] = "InitializeForKALTO";
inline constexpr char const SetupRegistration[] = "SetupRegistrationForKALTO";
inline constexpr char const DefineModuleResources[] = "DefineModuleResourcesForKALTO";
inline constexpr char const SetupMetatypes[] = "SetupMetatypesForKALTO";
inline constexpr char const RegisterUserSettings[] = "RegisterUserSettingsForKALTO";
inline constexpr char const SetupFileStructure[] = "SetupFileStructureForKALTO";
inline constexpr char const SetupFactories[] = "SetupFactoriesForKALTO";
inline constexpr char const SetupManuals[] = "SetupManualsForKALTO";
inline constexpr char const SetUpdateChecker[] = "SetUpdateCheckerForKALTO";
inline constexpr char const SetupUIThemes[] = "SetupUIThemesForKALTO";
inline constexpr char const SetupUI[] = "SetupUIForKALTO";
inline constexpr char const FactoryReset[] = "FactoryResetKALTO";
inline constexpr char const OnExit[] = "OnKALTOExit";

/// Every hook: those of a start-up in the order it runs them, then the factory reset and the exit hooks.
inline constexpr char const* All[] = {Initialize,
                                      SetupRegistration,
                                      DefineModuleResources,
                                      SetupMetatypes,
                                      RegisterUserSettings,
                                      SetupFileStructure,
                                      SetupFactories,
                                      SetupManuals,
                                      SetUpdateChecker,
                                      SetupUIThemes,
                                      SetupUI,
                                      FactoryReset,
                                      OnExit};
} // namespace KALTO::ModuleEntryPoints
