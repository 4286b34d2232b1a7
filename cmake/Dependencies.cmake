find_package(Boost 1.74 REQUIRED COMPONENTS context)
find_package(tsl-ordered-map REQUIRED)
find_package(tsl-robin-map REQUIRED)

# Debian 12's SuiteSparse comes without a package configuration.
find_path(CXSPARSE_INCLUDE_DIR cs.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(CXSPARSE_LIBRARY cxsparse REQUIRED)
add_library(CXSparse UNKNOWN IMPORTED)
set_target_properties(CXSparse PROPERTIES
    IMPORTED_LOCATION ${CXSPARSE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${CXSPARSE_INCLUDE_DIR})
