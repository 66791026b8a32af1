# What `cmake --install` puts where (the GNU install directories), and the Debian package that CPack builds
# from the same rules (scripts/package).
include(GNUInstallDirs)

set(VELMORA_APP_ID io.github.velmora.Velmora)
set(VELMORA_DIST ${PROJECT_SOURCE_DIR}/dist/linux)
set(VELMORA_GENERATED ${PROJECT_BINARY_DIR}/dist)
# Debian keeps a package's documents under its package name, not the project's.
set(VELMORA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/velmora)

install(TARGETS velmora-cli velmora-market RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VELMORA_DIST}/velmora-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velmora-cli)
install(FILES ${VELMORA_DIST}/copyright DESTINATION ${VELMORA_DOC_DIR})
# The worker as a systemd user service. The unit names velmora-cli where it is installed, which only the
# install itself knows: CPack installs under /usr whatever the build's prefix.
install(CODE "set(VELMORA_CLI \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velmora-cli\")
    configure_file(\"${VELMORA_DIST}/velmora-worker.service.in\" \"${VELMORA_GENERATED}/velmora-worker.service\" @ONLY)")
install(FILES ${VELMORA_GENERATED}/velmora-worker.service DESTINATION lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/tools/market/README.md DESTINATION ${VELMORA_DOC_DIR} RENAME market-simulator.md)
# The page map of browser mode is built into the programs; this copy is where a user's own one starts from.
install(FILES ${PROJECT_SOURCE_DIR}/src/collectors/pagemap.json DESTINATION ${CMAKE_INSTALL_DATADIR}/velmora)

# Debian wants its documents compressed, and without a time stamp (-n) so that two builds give the same bytes.
add_custom_command(
    OUTPUT ${VELMORA_GENERATED}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_GENERATED}
    COMMAND ${CMAKE_COMMAND} -E copy ${VELMORA_DIST}/changelog ${VELMORA_GENERATED}/changelog
    COMMAND gzip -9nf ${VELMORA_GENERATED}/changelog
    DEPENDS ${VELMORA_DIST}/changelog
    VERBATIM)
set(velmoraGeneratedFiles ${VELMORA_GENERATED}/changelog.gz)
install(FILES ${VELMORA_GENERATED}/changelog.gz DESTINATION ${VELMORA_DOC_DIR})

# The manual pages are made from each program's --help, so that they list the options the program has;
# dist/linux/PROGRAM.h2m adds what --help does not say (files, exit statuses in detail, see also).
find_program(VELMORA_HELP2MAN help2man)
if(VELMORA_HELP2MAN)
    set(velmoraManualPrograms velmora-cli velmora-market)
    if(VELMORA_GUI)
        list(APPEND velmoraManualPrograms velmora)
    endif()
    foreach(program IN LISTS velmoraManualPrograms)
        set(page ${VELMORA_GENERATED}/${program}.1)
        # The market writes its help to standard error; C.UTF-8 keeps the Chinese option texts.
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_GENERATED}
            COMMAND ${VELMORA_HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8
                    --version-string=${PROJECT_VERSION} --include=${VELMORA_DIST}/${program}.h2m
                    --output=${page} $<TARGET_FILE:${program}>
            COMMAND gzip -9nf ${page}
            DEPENDS ${program} ${VELMORA_DIST}/${program}.h2m
            VERBATIM)
        list(APPEND velmoraGeneratedFiles ${page}.gz)
        install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endforeach()
else()
    message(WARNING "help2man not found (scripts/install-deps installs it): no manual pages are built")
endif()

if(VELMORA_GUI)
    install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${VELMORA_DIST}/${VELMORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${VELMORA_DIST}/${VELMORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${VELMORA_DIST}/velmora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    # The 32 x 32 picture is the one the window draws for itself, written out by the window's own code.
    add_custom_command(
        OUTPUT ${VELMORA_GENERATED}/velmora.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_GENERATED}
        COMMAND velmora_write_icon ${VELMORA_GENERATED}/velmora.png
        DEPENDS velmora_write_icon
        VERBATIM)
    list(APPEND velmoraGeneratedFiles ${VELMORA_GENERATED}/velmora.png)
    install(FILES ${VELMORA_GENERATED}/velmora.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
endif()

add_custom_target(velmora_install_files ALL DEPENDS ${velmoraGeneratedFiles})

# The Debian package: velmora_VERSION_ARCH.deb in the build folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(VELMORA_MAINTAINER "Velmora maintainers <maintainers@users.noreply.c-seed-7c395c6a.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELMORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The first line is the synopsis; CPack indents the rest as Debian wants it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "collector of Taobao and Tmall product listings
Velmora collects the listings of a Taobao or Tmall search keyword, or the
items of a shop, into a table: number, item address, title, seller handle
and monthly sales. Every step is written to an activity log, and the table
can be saved as CSV, Excel or tab-separated text.

The package holds the window (velmora), the same collectors as a command
for scripts (velmora-cli), and a marketplace simulator on loopback for
trying them out (velmora-market).")
# The dependencies come from the libraries the programs link. Qt loads its platform plugins at run time,
# and Debian's Qt only recommends them: without them no window opens.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(VELMORA_GUI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
    # The window's texts are Chinese, and titles and handles may hold emoji.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-noto-color-emoji")
endif()
include(CPack)
