include(CMakeFindDependencyMacro)
find_dependency(tsl-ordered-map)
find_dependency(tsl-robin-map)

include(${CMAKE_CURRENT_LIST_DIR}/mfxformTargets.cmake)
