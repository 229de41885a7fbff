# The two commands for a new machine: `make run` and `make test`.
.PHONY: setup build run test test-default test-asan test-tsan test-extra bench clean windows windows-build test-windows

setup:
	@scripts/setup-debian.sh

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

# Builds only the two programs, then starts the desktop program where there is a display (else
# packs the demo plugin with ferrobox-cli). Closing the program normally is success.
run: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default --target ferrobox ferrobox-cli
	@scripts/run.sh

test: setup test-default test-asan test-tsan test-extra test-windows

# A new warning fails the test builds, and so CI (.ci/run). The build folder keeps the setting.
WERROR := -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

test-default:
	cmake --preset default $(WERROR) >/dev/null
	cmake --build --preset default
	ctest --preset default

test-asan:
	cmake --preset asan $(WERROR) >/dev/null
	cmake --build --preset asan
	ctest --preset asan

test-tsan:
	cmake --preset tsan $(WERROR) >/dev/null
	cmake --build --preset tsan
	ctest --preset tsan --no-tests=ignore

# Further checks that are scripts rather than ctest cases (each scripts/test-extra/*.sh).
test-extra:
	@for s in scripts/test-extra/*.sh; do [ -e "$$s" ] || continue; echo "== $$s"; bash "$$s" || exit 1; done

# Benchmarks, run by hand: packing against zip and 7z, then the desktop list at scale.
bench: build
	@bench/run.sh
	@if [ -x bench/list/run.sh ]; then bench/list/run.sh; fi

# Windows programs cross-built with mingw-w64 (32-bit deliverable, 64-bit twin), and their tests
# under wine64; the libraries come from scripts/build-windows-deps.sh. Then the release archives,
# dist/ferrobox-<version>-windows-{x86,x64}.zip.
windows: windows-build
	@scripts/package-windows.sh

windows-build:
	@scripts/build-windows-deps.sh
	cmake --preset windows-x86 $(WINDOWS_FLAGS) >/dev/null
	cmake --build --preset windows-x86
	cmake --preset windows-x64 $(WINDOWS_FLAGS) >/dev/null
	cmake --build --preset windows-x64

# Both Windows builds, warnings as errors, then the tests under wine64 (the 32-bit programs are
# only inspected: this kernel runs no 32-bit code). The Linux tlbpeek and ferrobox-cli are the
# references the Windows programs are held against. Last, the release archives, which the
# packaging script reads back.
test-windows: WINDOWS_FLAGS = $(WERROR)
test-windows: setup windows-build
	cmake --preset default $(WERROR) >/dev/null
	cmake --build --preset default --target tlbpeek ferrobox-cli
	ctest --preset windows-x64 -j2
	@scripts/package-windows.sh

clean:
	rm -rf build build-asan build-tsan build-fuzz build-windows-x86 build-windows-x64 dist
