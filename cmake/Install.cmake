# What `cmake --install` puts in place beside the two programs, and the Debian package CPack makes
# of it. Tests, benchmarks, fuzz targets and probes have no install rules: they stay in the build.
include(GNUInstallDirs)

# Manual pages go in compressed, as Debian wants them and man reads them; -n keeps the bytes the
# same from build to build.
set(VT_MAN_PAGES)
foreach(page vitrine.1 describe.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND gzip -n -9 -c ${PROJECT_SOURCE_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/man/${page})
  list(APPEND VT_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${VT_MAN_PAGES})
install(FILES ${VT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The page refers to these three pictures; a publisher copies them beside the page.
install(FILES examples/site/file.gif examples/site/new.gif examples/site/background.gif dist/vitrine.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vitrine)
install(FILES dist/completions/vitrine dist/completions/describe
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vitrine)

# Debian wants the licence as share/doc/PACKAGE/copyright and a compressed changelog there. They
# are a component of their own, outside a plain install, which only the package takes in.
set(VT_DEB_DOC ${CMAKE_BINARY_DIR}/deb-doc)
file(MAKE_DIRECTORY ${VT_DEB_DOC})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE VT_LICENSE_TEXT)
file(WRITE ${VT_DEB_DOC}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: vitrine\n\nFiles: *\nCopyright: 2026 the vitrine tools authors\nLicense: Expat\n")
string(REGEX REPLACE "\n\n" "\n.\n" VT_LICENSE_PARAGRAPHS "${VT_LICENSE_TEXT}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" VT_LICENSE_INDENTED "${VT_LICENSE_PARAGRAPHS}")
file(APPEND ${VT_DEB_DOC}/copyright " ${VT_LICENSE_INDENTED}")
install(FILES ${VT_DEB_DOC}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vitrine
        COMPONENT deb EXCLUDE_FROM_ALL)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${VT_DEB_DOC}/changelog @ONLY)
add_custom_command(OUTPUT ${VT_DEB_DOC}/changelog.gz
                   COMMAND gzip -n -9 -c ${VT_DEB_DOC}/changelog > ${VT_DEB_DOC}/changelog.gz
                   DEPENDS ${VT_DEB_DOC}/changelog)
add_custom_target(deb_changelog ALL DEPENDS ${VT_DEB_DOC}/changelog.gz)
install(FILES ${VT_DEB_DOC}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vitrine
        COMPONENT deb EXCLUDE_FROM_ALL)

# The package's /etc/vitrine.ini is the last place vitrine looks for its configuration, so that it
# works in any folder right after installing. A conffile: a publisher's changes survive upgrades.
# Only the package takes it; a plain install leaves /etc alone.
install(FILES dist/vitrine.ini DESTINATION /etc COMPONENT deb EXCLUDE_FROM_ALL)
file(WRITE ${VT_DEB_DOC}/conffiles "/etc/vitrine.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${VT_DEB_DOC}/conffiles)

set(CPACK_PACKAGE_NAME vitrine)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "the vitrine tools authors <authors@vitrine-tools.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "HTML pages listing a folder, and its file descriptions")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "vitrine writes one HTML page that lists a folder: every entry's date,\n"
       "size, checksum (MD5, SHA-256 or SHA-512), an updated marker and its\n"
       "description from the folder's descript.ion, and on request the checksum\n"
       "lists md5sums.md5, SHA256SUMS and SHA512SUMS; with -Tree a page in every\n"
       "folder of a tree.\n"
       "describe sets and reads the one-line descriptions that descript.ion\n"
       "keeps.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vitrine-tools.example/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY vitrine)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL Unspecified deb)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# gpg (through gpg-agent) and minisign sign the lists when the key Sign asks for it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "attr, gnupg, minisign")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
