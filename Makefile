# One way to build, run and test: the same here, in the README and in CI.
BUILD := build
JOBS := $(shell nproc)

.PHONY: deps configure build run test screenshots package clean

deps:
	@sh scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/tarvex-programmer

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# The main window and the about box, as the README shows them.
screenshots: configure
	cmake --build $(BUILD) --target tarvex-screenshots -j$(JOBS)
	# GL drawing of dialogs fails on a virtual X server; plain drawing looks the same.
	GDK_GL=disable XDG_CONFIG_HOME=$$(mktemp -d) tests/support/with-xvfb.sh ./$(BUILD)/tarvex-screenshots docs

# The Debian package: build/tarvex-programmer_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
