# Writes host_build_settings.hpp from host_build_settings.hpp.in at build time, so a
# backend certificate made after the tree was configured (scripts/make-certs.sh) is
# still picked up. The output is rewritten only when its content changes.
# usage: cmake -DTEMPLATE=... -DOUTPUT=... -DCERT=<pem file or empty> -P host_build_settings.cmake
set(VELMO_BACKEND_CERT_PEM "")
if(CERT AND EXISTS "${CERT}")
  file(READ "${CERT}" VELMO_BACKEND_CERT_PEM)
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
