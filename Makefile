# Plain entry points. `make test` is what CI runs: install dependencies, configure a sanitizer
# build, build everything and run every test suite; then build the tests that exercise several
# threads with ThreadSanitizer in a second folder and run them there (`make test-threads`).
BUILD ?= build
TSAN_BUILD ?= build-tsan
RELEASE_BUILD ?= build-release
JOBS ?= $(shell nproc)
# The sanitizer builds: -O1 keeps the sanitized code fast; -g1 keeps file and line in the
# sanitizers' reports and in backtraces, without the local variables' debug information, which
# doubles what the compiler does. `make configure DEBUG_FLAGS="-O1 -g"` for a debugging session.
DEBUG_FLAGS ?= -O1 -g1
# VEXIL_WERROR of every tree this Makefile configures: OFF by hand, ON in `make test` (CI), so that
# no compiler warning comes back: `make test` fails on the first one.
WERROR ?= OFF

# Each build and test run prints the CPU time it took (user and system, summed over every
# compiler, linker and test it ran), and `make test` ends with the slowest compile units and the
# time per folder (tools/buildtime.py): a change that makes the build much dearer shows in the log.
SHELL := /bin/bash
timed = TIMEFORMAT='== $(1): %U s user + %S s system CPU, %R s wall'; time

.PHONY: all deps configure build test configure-threads test-threads clean sample \
	configure-release release release-lib install

all: build

deps:
	bash tools/install-deps.sh

# The sanitizer build's test server_ctypes_export loads the Release tree's library (release-lib).
configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$(DEBUG_FLAGS)" \
	  -DCMAKE_C_FLAGS_DEBUG="$(DEBUG_FLAGS)" -DVEXIL_SANITIZE=ON \
	  -DVEXIL_RELEASE_DIR=$(abspath $(RELEASE_BUILD)) -DVEXIL_WERROR=$(WERROR)

build: configure
	$(call timed,build of $(BUILD)) cmake --build $(BUILD) -j $(JOBS)

# The Release tree's server library is built too: a test loads it from Python, as a user would,
# and VEXIL_REQUIRE_RELEASE makes that test fail, not skip, when the library is missing.
test: deps
	$(MAKE) build WERROR=ON
	$(MAKE) release-lib WERROR=ON
	cd $(BUILD) && $(call timed,tests of $(BUILD)) VEXIL_REQUIRE_RELEASE=1 \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-threads WERROR=ON
	python3 tools/buildtime.py --top 10 $(BUILD) $(RELEASE_BUILD) $(TSAN_BUILD)

# ThreadSanitizer cannot share a build with AddressSanitizer. Only the libraries and test
# executables that the "threads" tests need are built. JavaScriptCore interrupts a running script
# (for the script time watch) by a signal to its thread, which ThreadSanitizer's deferred signal
# delivery turns into reports from inside the library and stalls; there it checks by polling.
configure-threads:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="$(DEBUG_FLAGS)" -DCMAKE_C_FLAGS_DEBUG="$(DEBUG_FLAGS)" -DVEXIL_TSAN=ON \
	  -DVEXIL_WERROR=$(WERROR)

test-threads: configure-threads
	$(call timed,build of $(TSAN_BUILD)) cmake --build $(TSAN_BUILD) --target threads_tests -j $(JOBS)
	cd $(TSAN_BUILD) && $(call timed,tests of $(TSAN_BUILD)) \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  JSC_usePollingTraps=true ctest -L threads --output-on-failure -V -j $(JOBS)

# The Release tree: no sanitizers, no tests, only the server library, the desktop component
# (release-lib), their language files, vxbatchrun and the Java binding (libvxsrvjni.so and
# vexil-jni.jar). `make install` installs it (PREFIX, default /usr/local; DESTDIR honoured). Each
# library is compiled as one batch (a unity build of the whole library): the headers a library's
# files share are parsed once, which makes a full build of this tree cheapest (editing is done in
# the sanitizer build, whose batches of eight keep a rebuild small). `release-lib` builds only
# the server library and the desktop component, with their language files.
configure-release:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXIL_TESTS=OFF \
	  -DVEXIL_UNITY_LIB_BATCH=0 -DVEXIL_WERROR=$(WERROR) $(if $(PREFIX),-DCMAKE_INSTALL_PREFIX=$(PREFIX))

release: configure-release
	$(call timed,build of $(RELEASE_BUILD)) cmake --build $(RELEASE_BUILD) --target vxbatchrun vxsrvjni -j $(JOBS)

release-lib: configure-release
	$(call timed,build of $(RELEASE_BUILD)) cmake --build $(RELEASE_BUILD) --target vxsrvlib vxdesktop -j $(JOBS)

install: release
	cmake --install $(RELEASE_BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# Installs the dependencies, builds the Release tree, and exports the sample report of samples/
# to a PDF through vxbatchrun; fails when the export fails (vxbatchrun exits with 1 when it wrote
# no file).
SAMPLE_PDF ?= $(RELEASE_BUILD)/samples/orders.pdf
sample: deps
	$(MAKE) release
	$(RELEASE_BUILD)/tests/vxbatchrun -gen_full samples/orders.vxf samples/orders.xml $(SAMPLE_PDF) pdf
	@echo "Sample PDF: $(abspath $(SAMPLE_PDF))"

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(RELEASE_BUILD)
