# OpenSSL 3 for the TLS layer, as the target quillon_openssl: the system's
# libssl and libcrypto (Debian 12's libssl-dev).
find_package(OpenSSL 3.0 REQUIRED)
add_library(quillon_openssl INTERFACE)
target_link_libraries(quillon_openssl INTERFACE OpenSSL::SSL OpenSSL::Crypto)
