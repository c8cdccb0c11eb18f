//////////////////////////////////////////////////////////
// DLLInfo of MyTool
// Authors: Test Author
// Included in API: True
//////////////////////////////////////////////////////////

#pragma once
#include <KALTOConfig.h>
#ifdef _MSC_VER
#   undef MY_TOOL_API

 //////////////////////////////////////////////////////////////////////////
 /* Define 'MY_TOOL_API' to build a DLL of the library */
 //////////////////////////////////////////////////////////////////////////
#   ifdef KALTO_STATIC_BUILD
#       define MY_TOOL_API
#       define MY_TOOL_T_API extern
#   elif defined MY_TOOL_BUILD_DLL_EXPORT
#       define MY_TOOL_API __declspec(dllexport)
#       define MY_TOOL_T_API
#       pragma warning (disable : 4251)
#       pragma warning (disable : 4661)
#       pragma warning (disable : 4251)
	//////////////////////////////////////////////////////////////////////////
	/* Define 'MY_TOOL_API' before including DLLInfo.h to link to My Tool in
	 * an external DLL under Windows. Default is static linkage. */
	 //////////////////////////////////////////////////////////////////////////
#   else
#       define MY_TOOL_API __declspec(dllimport)
#       define MY_TOOL_T_API
#       pragma warning (disable : 4661)
#       pragma warning (disable : 4251)
#   endif

#elif QT_BUILD
#include <QtCore/QtGlobal>
#   ifdef KALTO_STATIC_BUILD
#       define MY_TOOL_API
#       define MY_TOOL_T_API
#   elif defined MY_TOOL_BUILD_DLL_EXPORT
#       define MY_TOOL_API Q_DECL_EXPORT
#       define MY_TOOL_T_API
#   else
#       define MY_TOOL_API Q_DECL_IMPORT
#       define MY_TOOL_T_API
#   endif
#else

#   define MY_TOOL_API __attribute__((visibility("default")))
#   define MY_TOOL_T_API
#endif // (defined _MSC_VER)
