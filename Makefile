# The two commands for a new machine: `make run` and `make test`.
.PHONY: setup setup-test setup-release build run test test-default test-asan test-tsan test-extra bench clean windows windows-deps windows-build test-windows test-release release ci

# CMake's configuration, quiet unless it fails (then its whole output names what is missing).
CONFIGURE := scripts/configure.sh

# What building and running the programs needs.
setup:
	@scripts/setup-debian.sh
# Everything any step of make test needs (also the Windows builds and Wine), before the first build.
setup-test:
	@scripts/setup-debian.sh debian-packages.txt debian-packages-test.txt debian-packages-windows.txt \
	  debian-packages-release.txt

build: setup
	@$(CONFIGURE) default
	@cmake --build --preset default

# Builds only the two programs, then starts the desktop program where there is a display (else
# packs the demo plugin with ferrobox-cli). Closing the program normally is success.
run: setup
	@$(CONFIGURE) default
	@cmake --build --preset default --target ferrobox ferrobox-cli
	@scripts/run.sh

# Each step prints its wall time (scripts/timed.sh).
TIMED := scripts/timed.sh
SUBMAKE := $(MAKE) --no-print-directory
test:
	@$(TIMED) installs $(SUBMAKE) setup-test
	@$(TIMED) "preset default" $(SUBMAKE) test-default
	@$(TIMED) "preset asan" $(SUBMAKE) test-asan
	@$(TIMED) "preset tsan" $(SUBMAKE) test-tsan
	@$(TIMED) "clang-tidy and fuzzing" $(SUBMAKE) test-extra
	@$(TIMED) "Windows libraries" $(SUBMAKE) windows-deps
	@$(TIMED) "Windows builds and tests" $(SUBMAKE) test-windows
	@$(TIMED) "release" $(SUBMAKE) test-release

# make test on a copy of this checkout inside a fresh minimal Debian 12 root, after make run
# without a display: what CI runs (.ci/run).
ci:
	@scripts/ci-fresh-root.sh

# A new warning fails the test builds, and so CI (.ci/run). The build folder keeps the setting.
WERROR := -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

test-default:
	$(CONFIGURE) default $(WERROR)
	cmake --build --preset default
	ctest --preset default

test-asan:
	$(CONFIGURE) asan $(WERROR)
	cmake --build --preset asan
	ctest --preset asan

test-tsan:
	$(CONFIGURE) tsan $(WERROR)
	cmake --build --preset tsan
	ctest --preset tsan --no-tests=ignore

# Further checks that are scripts rather than ctest cases (each scripts/test-extra/*.sh).
test-extra:
	@for s in scripts/test-extra/*.sh; do [ -e "$$s" ] || continue; echo "== $$s"; bash "$$s" || exit 1; done

# Benchmarks, run by hand: packing against zip, 7z and the deflate ceiling, then the desktop list
# at scale, then the Win32 calls per packed file under Wine, then how long the desktop window goes
# without answering while it lists.
bench: setup-test build
	@bench/run.sh
	@if [ -x bench/list/run.sh ]; then bench/list/run.sh; fi
	@bench/win32/calls_per_file.sh
	@bench/responsiveness/run.sh

# Windows programs cross-built with mingw-w64 (32-bit deliverable, 64-bit twin); the libraries
# come from scripts/build-windows-deps.sh. Then the release archives,
# dist/ferrobox-<version>-windows-{x86,x64}.zip.
windows: windows-build
	@scripts/package-windows.sh

windows-deps:
	@scripts/build-windows-deps.sh

windows-build: windows-deps
	$(CONFIGURE) windows-x86 $(WINDOWS_FLAGS)
	cmake --build --preset windows-x86
	$(CONFIGURE) windows-x64 $(WINDOWS_FLAGS)
	cmake --build --preset windows-x64

# Both Windows builds, warnings as errors, then the tests of each under Wine: the 64-bit twin's
# under wine64, the 32-bit deliverable's under 32-bit Wine once a probe has shown that this
# kernel runs 32-bit code (where it does not, the x86 runs are reported as skipped, with the
# reason). The Linux tlbpeek and ferrobox-cli are the references the Windows programs are held
# against. Last, the release archives, which the packaging script reads back.
test-windows: WINDOWS_FLAGS = $(WERROR)
test-windows: setup-test windows-build
	$(CONFIGURE) default $(WERROR)
	cmake --build --preset default --target tlbpeek ferrobox-cli
	ctest --preset windows-x64 -j2
	@status=0; scripts/probe-32bit.sh || status=$$?; \
	if [ $$status -eq 0 ]; then ctest --preset windows-x86 -j2; \
	elif [ $$status -ne 77 ]; then exit $$status; fi
	@scripts/package-windows.sh

# Every release artefact into dist/, from this checkout's builds, read back: the Windows zips and
# installers, the Debian package, the package managers' manifests, SHA256SUMS. Signed where
# FERROBOX_SIGN_PKCS12 names a certificate (docs/development.md, "Releases").
RELEASE_PROGRAMS := --target ferrobox ferrobox-cli tlbpeek
release: setup-release windows-deps
	$(CONFIGURE) windows-x86
	cmake --build --preset windows-x86 $(RELEASE_PROGRAMS)
	$(CONFIGURE) windows-x64
	cmake --build --preset windows-x64 $(RELEASE_PROGRAMS)
	$(CONFIGURE) default
	cmake --build --preset default $(RELEASE_PROGRAMS)
	@scripts/release/release.sh

setup-release:
	@scripts/setup-debian.sh debian-packages.txt debian-packages-windows.txt debian-packages-release.txt

# make release, then its proofs: signed with a throwaway certificate, a second Windows build
# in another folder byte for byte the same, the installers under Wine, the .deb in a fresh root.
test-release: setup-test
	@scripts/release/test-release.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz build-windows-x86 build-windows-x64 dist
