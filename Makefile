# Thin wrapper around CMake: make run, make test, make install PREFIX=DIR.
BUILD   ?= build
ASAN    ?= build-asan
PREFIX  ?= /usr/local
DIR     ?= $(CURDIR)/demo
JOBS    ?= $(shell nproc)
WERROR  := $(if $(CI),ON,OFF)

.PHONY: all deps build asan test run install clean

all: build

deps:
	@sh scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKEINPORT_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DSKEINPORT_SANITIZE=ON -DSKEINPORT_WERROR=$(WERROR) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS)

# Every test, then the unit tests again under AddressSanitizer and UBSan.
test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS) -R '^unit\.'

# The reference sender copies into a folder standing for the Amiga's drive, unless
# SKEINPORT_DEST already names a destination.
DEST    ?= $(if $(SKEINPORT_DEST),$(SKEINPORT_DEST),$(CURDIR)/$(BUILD)/amiga-drive)

run: build
	@[ -e "$(DEST)" ] || mkdir -p "$(DEST)"
	cd "$(DIR)" && PATH="$(CURDIR)/$(BUILD)/sender:$$PATH" SKEINPORT_DEST="$(DEST)" "$(CURDIR)/$(BUILD)/skeinport"

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) $(ASAN)
