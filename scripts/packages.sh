# Debian packages the build, the program and the tests need (sourced).
# Every library the build links against is named here or pulled in by a
# package named here (zlib1g-dev: xlsxwriter's pkg-config asks for -lz, and
# libxlsxwriter-dev does not depend on it); the packages_named test checks it.
# fonts-dejavu-core: the PDF report embeds DejaVu Sans; icc-profiles-free: its
# sRGB profile makes it PDF/A (also shipped with the Windows zip). libcurl4-openssl-dev:
# mail and web hooks (the OpenSSL flavour, for SMTPS and STARTTLS). nettle-dev:
# SHA-256 of files and lines (Windows uses its own CNG).
# The tests check the PDF/A reports with qpdf and PDFBox's PDF/A-1b validator
# (preflight, in libpdfbox2-java; libactivation-java and libjaxb-api-java give
# it what Java 17 no longer has).
BUILD_PACKAGES=(g++ cmake ninja-build make pkg-config libwxgtk3.2-dev libmosquitto-dev
                libxlsxwriter-dev zlib1g-dev libhpdf-dev libcurl4-openssl-dev fonts-dejavu-core
                icc-profiles-free nettle-dev)
RUN_PACKAGES=(xvfb xauth wx3.2-i18n fonts-dejavu-core icc-profiles-free)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth wx3.2-i18n xdotool imagemagick
               g++-mingw-w64-x86-64-posix clang-14 libclang-rt-14-dev
               dpkg-dev file desktop-file-utils appstream lintian python3 mosquitto mosquitto-clients
               python3-openpyxl openbox fonts-dejavu-core poppler-utils python3-aiosmtpd
               icc-profiles-free qpdf default-jre-headless libpdfbox2-java libactivation-java
               libjaxb-api-java)
# Building and checking the two .debs (lintian; systemd for systemd-analyze, systemd-escape
# and systemd-sysusers).
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils appstream lintian systemd)
# The Windows program: the cross compiler and Debian's source packages; nsis
# makes its installer; autoconf, automake and libtool rebuild curl's configure
# after Debian's renaming patches are undone.
WINDOWS_BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev make zip xz-utils bzip2
                        nsis fonts-dejavu-core icc-profiles-free autoconf automake libtool)
# Running it: Wine under Xvfb.
WINDOWS_TEST_PACKAGES=(wine64 xvfb xauth xdotool imagemagick unzip file poppler-utils)
