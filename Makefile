# One way to build, run and test: the same here, in the README and in CI.
BUILD := build
JOBS := $(shell nproc)

.PHONY: deps configure build run test screenshots package bench clean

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

# Start-up, the Program operation, byte pacing, port discovery and start-up work, in Release,
# printed as one table and kept in docs/BENCHMARKS.md.
bench: deps
	cmake -S bench -B build-bench -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j$(JOBS) --target tarvex-programmer bench_minimal_frame \
		bench_map_time bench_program serial_pacing_bench port_list_bench
	sh bench/run-bench.sh build-bench docs/BENCHMARKS.md

clean:
	rm -rf $(BUILD)
