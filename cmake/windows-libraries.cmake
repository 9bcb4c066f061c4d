# What the Windows build links besides the Windows API: Brotli's decoder and libsodium,
# cross-built by scripts/windows-libraries into <build>/libraries, found through their
# pkg-config files; zlib from Debian's mingw-w64 package; nlohmann/json from the build
# machine, made visible without its other headers.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
# Statically linked, so Wine needs no mingw runtime libraries beside the programs.
add_link_options(-static)

file(GLOB velmo_windows_pkgconfig_dirs "${CMAKE_BINARY_DIR}/libraries/*/lib/pkgconfig")
if(NOT velmo_windows_pkgconfig_dirs)
  message(FATAL_ERROR "The Windows builds of Brotli and libsodium are missing: run scripts/windows-libraries")
endif()
list(JOIN velmo_windows_pkgconfig_dirs ":" velmo_windows_pkgconfig_path)
set(ENV{PKG_CONFIG_LIBDIR} "${velmo_windows_pkgconfig_path}")
set(ENV{PKG_CONFIG_PATH} "")
# Their pkg-config files name absolute folders: a root, so that the libraries are found.
list(APPEND CMAKE_FIND_ROOT_PATH "${CMAKE_BINARY_DIR}/libraries")

find_path(VELMO_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMO_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(velmo_header_only "${CMAKE_BINARY_DIR}/header-only")
file(MAKE_DIRECTORY "${velmo_header_only}")
file(CREATE_LINK "${VELMO_NLOHMANN_JSON_INCLUDE}/nlohmann" "${velmo_header_only}/nlohmann" SYMBOLIC)
# find_package(nlohmann_json) in the folders below finds this package file.
set(velmo_json_package "${CMAKE_BINARY_DIR}/packages/nlohmann_json")
file(WRITE "${velmo_json_package}/nlohmann_jsonConfig.cmake" "
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE \"${velmo_header_only}\")
endif()
")
file(WRITE "${velmo_json_package}/nlohmann_jsonConfigVersion.cmake" "
set(PACKAGE_VERSION 3.11)
set(PACKAGE_VERSION_COMPATIBLE TRUE)
")
set(nlohmann_json_DIR "${velmo_json_package}" CACHE PATH "nlohmann/json for the Windows build" FORCE)

set(ZLIB_USE_STATIC_LIBS ON)

# Build tools run here, on the build machine: they are compiled with its own compiler.
find_program(VELMO_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
