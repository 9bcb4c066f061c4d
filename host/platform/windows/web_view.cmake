# Which web view the Windows program links. Without VELMO_WEBVIEW2_SDK: the stand-in that
# tells the user the web view is missing (web_view_unavailable.cpp). With it naming the
# folder of the WebView2 SDK (its package, unpacked): the WebView2 adapter
# (web_view_webview2.cpp), built against the SDK's headers (build/native/include) and
# linked with its loader (build/native/x64: the import library, and the loader itself,
# which goes beside the program). Sets:
#   velmo_web_view_source       the file that implements create_web_view
#   velmo_web_view_include      the SDK's header folder, or nothing
#   velmo_web_view_loader       the loader's import library, or nothing
#   velmo_web_view_loader_dll   the loader, or nothing
# A set option that cannot be followed fails the configure step: a build that quietly went
# without its web view would ship a program that cannot show its page.
set(velmo_web_view_include "")
set(velmo_web_view_loader "")
set(velmo_web_view_loader_dll "")
if(NOT VELMO_WEBVIEW2_SDK)
  set(velmo_web_view_source "${CMAKE_CURRENT_LIST_DIR}/web_view_unavailable.cpp")
  return()
endif()

set(velmo_web_view_source "${CMAKE_CURRENT_LIST_DIR}/web_view_webview2.cpp")
set(velmo_sdk_native "${VELMO_WEBVIEW2_SDK}/build/native")
if(NOT IS_DIRECTORY "${VELMO_WEBVIEW2_SDK}")
  message(FATAL_ERROR "VELMO_WEBVIEW2_SDK is \"${VELMO_WEBVIEW2_SDK}\", which is no folder: name the folder "
                      "of the unpacked WebView2 SDK package, or leave the option empty to build the program "
                      "without its web view.")
endif()
foreach(sdk_file include/WebView2.h x64/WebView2Loader.dll.lib x64/WebView2Loader.dll)
  if(NOT EXISTS "${velmo_sdk_native}/${sdk_file}")
    message(FATAL_ERROR "VELMO_WEBVIEW2_SDK: ${velmo_sdk_native}/${sdk_file} is missing; the option names "
                        "the folder of the unpacked WebView2 SDK package.")
  endif()
endforeach()
if(NOT EXISTS "${velmo_web_view_source}")
  message(FATAL_ERROR "VELMO_WEBVIEW2_SDK is set, but the WebView2 adapter ${velmo_web_view_source} is not "
                      "in this tree.")
endif()
set(velmo_web_view_include "${velmo_sdk_native}/include")
set(velmo_web_view_loader "${velmo_sdk_native}/x64/WebView2Loader.dll.lib")
set(velmo_web_view_loader_dll "${velmo_sdk_native}/x64/WebView2Loader.dll")
