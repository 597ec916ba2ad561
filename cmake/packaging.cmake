# The Debian package of the program (cpack -G DEB; scripts/package builds it): the
# stripped program, its manual page, the bash completion, the README and the licence. The
# Python module is not in it (pip or cmake --install put it where the interpreter looks).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hystrem)
set(CPACK_PACKAGE_VENDOR "The HYSTREM developers")
set(CPACK_PACKAGE_CONTACT "The HYSTREM developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "analysis of remanence curves and hysteresis loops of a vibrating-sample magnetometer")
set(CPACK_PACKAGE_DESCRIPTION
    "HYSTREM reads the measurement files of a vibrating-sample magnetometer, completes each\n\
sample's remanence curve and hysteresis loop by point symmetry, and derives Hcr, Mrs, Hc,\n\
the susceptibilities and the saturated fraction's parameters, each with its uncertainty;\n\
interactively, in a window, or as a batch table, with figures and a Day plot.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME hystrem)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 and libpng are opened when a window or a PNG is wanted: suggested, not needed.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsdl2-2.0-0, libpng16-16")
include(CPack)
