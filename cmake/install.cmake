# What `cmake --install` puts under the prefix: the plug-in library with its public
# header, a pkg-config file and a CMake package for hosts, the headless host, and the
# title resource files of resources/ (when there are any).
include(CMakePackageConfigHelpers)

set(QVOSTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qvostrel)
install(EXPORT qvostrelTargets NAMESPACE qvostrel:: DESTINATION ${QVOSTREL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qvostrelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/qvostrelConfig.cmake INSTALL_DESTINATION ${QVOSTREL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qvostrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qvostrelConfig.cmake ${CMAKE_BINARY_DIR}/qvostrelConfigVersion.cmake
  DESTINATION ${QVOSTREL_CMAKE_DIR})

# The .pc file names its folders relative to ${prefix}, so it stays right when the
# prefix is chosen only at install time (`cmake --install --prefix`).
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(QVOSTREL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(QVOSTREL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(QVOSTREL_PC_PREFIX "@prefix@")  # left for the install step below
configure_file(${CMAKE_CURRENT_LIST_DIR}/qvostrel.pc.in ${CMAKE_BINARY_DIR}/qvostrel.pc.in @ONLY)
# The prefix itself is the one given to `cmake --install`, known only when it runs.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${CMAKE_BINARY_DIR}/qvostrel.pc.in\" \"${CMAKE_BINARY_DIR}/qvostrel.pc\" @ONLY)
")
install(FILES ${CMAKE_BINARY_DIR}/qvostrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

file(GLOB OSTREL_RESOURCE_FILES ${CMAKE_SOURCE_DIR}/resources/*)
if(OSTREL_RESOURCE_FILES)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qvostrel)
endif()
