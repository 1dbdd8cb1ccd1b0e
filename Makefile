# Thin wrapper around CMake: make run, make test, make install PREFIX=DIR, make deb.
BUILD   ?= build
ASAN    ?= build-asan
PREFIX  ?= /usr/local
DIR     ?= $(CURDIR)/demo
JOBS    ?= $(shell nproc)
WERROR  := $(if $(CI),ON,OFF)

.PHONY: all deps build asan tidy test run install deb clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEINPORT_WERROR=$(WERROR) \
	  -DCMAKE_INSTALL_PREFIX="$(PREFIX)" -DSKEINPORT_BENCH=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DSKEINPORT_SANITIZE=ON -DSKEINPORT_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

# clang-tidy over both programs' sources, with the checks in .clang-tidy.
tidy: build
	@sh scripts/tidy.sh $(BUILD)

# The programs the package ships, in the release configuration with Debian's hardening flags as
# it is built: the optimiser's warnings come only with these. $(call hardened,DIR,OPTIONS)
# configures it in DIR.
HARDENED ?= build-hardened
hardened = export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=Release -DSKEINPORT_TESTS=OFF -DSKEINPORT_WERROR=$(WERROR) \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(2) >/dev/null

.PHONY: hardened
hardened: deps
	@$(call hardened,$(HARDENED))
	@cmake --build $(HARDENED) -j $(JOBS) --target skeinport send.exe

# Every test, then all of them again under AddressSanitizer and UBSan, clang-tidy, and the
# hardened release build.
test: build asan tidy hardened
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

# The reference sender copies into a folder standing for the Amiga's drive, unless
# SKEINPORT_DEST already names a destination. Only that demo folder is made: a destination
# the user names may be an image, a card or a serial line, and send.exe says what is wrong.
DEMO_DEST := $(CURDIR)/$(BUILD)/amiga-drive
DEST    ?= $(if $(SKEINPORT_DEST),$(SKEINPORT_DEST),$(DEMO_DEST))

run: build
	@[ "$(DEST)" != "$(DEMO_DEST)" ] || mkdir -p "$(DEST)"
	cd "$(DIR)" && PATH="$(CURDIR)/$(BUILD)/sender:$$PATH" SKEINPORT_DEST="$(DEST)" "$(CURDIR)/$(BUILD)/skeinport"

# Stripped, as the package has them. The build knows PREFIX, to say where send.exe went.
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The Debian package, built with Debian's hardening flags and stripped, into $(DEB)/.
DEB     ?= build-deb

deb: deps
	@sh scripts/install-deps.sh deb
	@$(call hardened,$(DEB),-DCMAKE_INSTALL_PREFIX=/usr)
	@cmake --build $(DEB) -j $(JOBS) --target deb

clean:
	rm -rf $(BUILD) $(ASAN) $(HARDENED) $(DEB)

# Coverage-guided fuzzing with clang's libFuzzer, FUZZ_SECONDS per target. A crash is saved
# under build-fuzz/crashes; copy it into tests/fuzz/regressions/ to keep it as a test.
FUZZ         ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: fuzz
fuzz: deps
	@sh scripts/install-deps.sh fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEINPORT_FUZZ=ON -DSKEINPORT_TESTS=OFF >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target keys_fuzz names_fuzz adf_fuzz hard_disk_fuzz status_fuzz amiga_names_fuzz sz_output_fuzz
	@mkdir -p $(FUZZ)/crashes
	@for t in keys names adf hard_disk status amiga_names sz_output; do \
	  mkdir -p $(FUZZ)/corpus/$$t && cp -n tests/fuzz/regressions/$$t/* $(FUZZ)/corpus/$$t/; \
	  echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  if ! $(FUZZ)/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=$(FUZZ)/crashes/$$t- \
	    $(FUZZ)/corpus/$$t > $(FUZZ)/$$t.log 2>&1; then tail -40 $(FUZZ)/$$t.log; exit 1; fi; \
	  grep -E '^Done' $(FUZZ)/$$t.log; \
	done

# Skeinport beside nnn, fzf, vifm, mc and two calibration floors, a file into a disk image and
# into a drawer of a big and a small hard disk, a batch beside a bare spawn loop and senders
# flooding the status channel and their terminal, files over a throttled serial cable beside
# bare sz (about two minutes of its own), then what a kill does to one write of a block
# (TORN_DEVICE=/dev/loopN adds a block device, its first 256 KiB overwritten; CLONE_DIR=FOLDER
# on an XFS adds what a cloned image would cost); writes bench/RESULTS.md, in about seven minutes.
.PHONY: bench
bench: build
	@sh scripts/install-deps.sh bench
	@cmake -S . -B $(BUILD) -DSKEINPORT_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target adf_bench hard_disk_bench pty_cable_relay
	@cc -O2 -o $(BUILD)/raw_floor bench/raw_floor.c
	@cc -O2 -o $(BUILD)/ncurses_floor bench/ncurses_floor.c $$(pkg-config --libs ncursesw)
	@cc -O2 -o $(BUILD)/instant_sender bench/instant_sender.c
	@cc -O2 -o $(BUILD)/spawn_loop bench/spawn_loop.c
	@cc -O2 -o $(BUILD)/pty_reader bench/pty_reader.c
	python3 bench/bench.py $(BUILD)/skeinport $(BUILD)/raw_floor $(BUILD)/ncurses_floor | tee bench/RESULTS.md
	$(BUILD)/bench/adf_bench $(BUILD)/sender/send.exe | tee -a bench/RESULTS.md
	$(BUILD)/bench/hard_disk_bench $(BUILD)/sender/send.exe | tee -a bench/RESULTS.md
	@echo | tee -a bench/RESULTS.md
	python3 bench/batch.py $(BUILD)/skeinport $(BUILD)/instant_sender $(BUILD)/spawn_loop $(BUILD)/pty_reader | tee -a bench/RESULTS.md
	@echo | tee -a bench/RESULTS.md
	python3 bench/serial_bench.py $(BUILD)/sender/send.exe $(BUILD)/bench/pty_cable | tee -a bench/RESULTS.md
	@echo | tee -a bench/RESULTS.md
	python3 bench/torn_writes.py $(BUILD) /dev/shm $(TORN_DEVICE) | tee -a bench/RESULTS.md
	@[ -z "$(CLONE_DIR)" ] || { echo; python3 bench/clone_cost.py "$(CLONE_DIR)"; } | tee -a bench/RESULTS.md
