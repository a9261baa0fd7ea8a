# Thin wrapper over CMake presets. `make demo` and `make test` install what they need first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
DEMO_OUT ?= out/demo

DEB_PACKAGES := cmake ninja-build g++ pkg-config ccache zlib1g-dev libopus-dev libpng-dev \
  libjpeg62-turbo-dev nlohmann-json3-dev libfmt-dev libegl-dev libgles-dev libegl-mesa0 \
  libgl1-mesa-dri libavcodec-dev libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev \
  fonts-dejavu-core fonts-noto-cjk fonts-liberation2 fonts-noto-core

FUZZ_PACKAGES := clang-19 libclang-rt-19-dev

.PHONY: deps fuzz-deps build demo test bench fuzz clean

deps:
	@scripts/install-deps.sh $(DEB_PACKAGES)

fuzz-deps:
	@scripts/install-deps.sh $(FUZZ_PACKAGES)

build: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)

# The demo needs only the library, the host and the sample-game writer.
demo: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS) --target qvostrel qvostrel-host ostrel-mkgame
	./build/dev/bin/ostrel-mkgame out/games
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save --frames 120 --out $(DEMO_OUT)

test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

fuzz: deps fuzz-deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@for f in build/fuzz/fuzz/fuzz_*; do case $$f in *_replay) continue;; esac; \
	  [ -x "$$f" ] || continue; n=$$(basename $$f); mkdir -p build/fuzz/corpus/$$n fuzz/corpus/$$n; \
	  echo "== $$n"; "$$f" -max_total_time=$${FUZZ_SECONDS:-10} -rss_limit_mb=2048 build/fuzz/corpus/$$n fuzz/corpus/$$n || exit 1; done

clean:
	rm -rf build out
