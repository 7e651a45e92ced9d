# OpenSSL 3 for TLS, wrapped in one interface target, quillon_openssl, that
# everything using TLS links (and nothing else of OpenSSL).
#
# On Linux it is Debian's libssl-dev. For Windows it is the static build
# scripts/windows.sh makes from Debian's source package, in a cache folder of
# its own, given as OPENSSL_ROOT_DIR (or the environment variable of that
# name).
if(WIN32)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
endif()

if(CMAKE_CROSSCOMPILING)
  if(NOT OPENSSL_ROOT_DIR AND DEFINED ENV{OPENSSL_ROOT_DIR})
    set(OPENSSL_ROOT_DIR "$ENV{OPENSSL_ROOT_DIR}")
  endif()
  # The toolchain file confines the search for headers and libraries to the
  # roots it lists (the MinGW sysroot, the toolkit's prefix); OpenSSL's
  # folder is one more.
  if(OPENSSL_ROOT_DIR)
    list(APPEND CMAKE_FIND_ROOT_PATH "${OPENSSL_ROOT_DIR}")
  endif()
endif()
# A build folder configured again with another OpenSSL must not keep the
# headers and libraries found in the old one.
if(NOT "${OPENSSL_ROOT_DIR}" STREQUAL "${QUILLON_OPENSSL_ROOT_SEARCHED}")
  foreach(found OPENSSL_INCLUDE_DIR OPENSSL_SSL_LIBRARY OPENSSL_CRYPTO_LIBRARY LIB_EAY SSL_EAY)
    unset(${found} CACHE)
  endforeach()
  set(QUILLON_OPENSSL_ROOT_SEARCHED "${OPENSSL_ROOT_DIR}" CACHE INTERNAL "OpenSSL's folder at the last search")
endif()

find_package(OpenSSL 3.0 REQUIRED)

add_library(quillon_openssl INTERFACE)
target_link_libraries(quillon_openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
if(WIN32)
  # What the static libraries call in Windows itself: sockets (ws2_32), the
  # system's random numbers and the event log (advapi32), the message box of
  # a fatal error and the check for a desktop to show it on (user32).
  # FindOpenSSL adds ws2_32 and crypt32 on its own.
  target_link_libraries(quillon_openssl INTERFACE ws2_32 advapi32 user32)
endif()
