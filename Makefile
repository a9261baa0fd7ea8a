# Thin wrapper over CMake presets. `make demo` and `make test` install what they need first.
# WERROR=ON turns the project's warnings into errors (CI does); PREFIX is where
# `make install` puts the library, its header, pkg-config and CMake files and the host.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
DEMO_OUT ?= out/demo
# The host's font folder: the CJK fonts that draw the sample games' Japanese text.
DEMO_FONTS ?= /usr/share/fonts/opentype/noto
WERROR ?= OFF
PREFIX ?= /usr/local
CONFIGURE = cmake --preset $(1) -DOSTREL_WERROR=$(WERROR) >/dev/null

DEB_PACKAGES := cmake ninja-build g++ pkg-config ccache zlib1g-dev libopus-dev libpng-dev \
  libjpeg62-turbo-dev nlohmann-json3-dev libfmt-dev libegl-dev libgles-dev libegl-mesa0 \
  libgl1-mesa-dri libavcodec-dev libswscale-dev libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev \
  fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk fonts-liberation2 fonts-noto-core \
  fonts-droid-fallback

FUZZ_PACKAGES := clang-19 libclang-rt-19-dev

# The test programs of the labels with threads of their own, for `make tsan`.
TSAN_TARGETS := test_e2e test_plugin test_game test_assets test_audio test_movie test_base

.PHONY: deps fuzz-deps build demo test tsan bench compile install fuzz clean

deps:
	@scripts/install-deps.sh $(DEB_PACKAGES)

fuzz-deps:
	@scripts/install-deps.sh $(FUZZ_PACKAGES)

build: deps
	$(call CONFIGURE,dev)
	cmake --build --preset dev -j $(JOBS)

# The demo needs only the library, the host and the sample-game writer.
demo: deps
	$(call CONFIGURE,dev)
	cmake --build --preset dev -j $(JOBS) --target qvostrel qvostrel-host ostrel-mkgame
	./build/dev/bin/ostrel-mkgame out/games
	@# Frames of an earlier run, written at another cadence, would mix with the new ones.
	rm -rf $(DEMO_OUT)/frames
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save --frames 780 --frame-every 60 --out $(DEMO_OUT) \
	  --options '{"start_scene":"DEMO"}' --fonts $(DEMO_FONTS)
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-stage --frames 120 --out $(DEMO_OUT)/stage \
	  --options '{"start_scene":"STAGE"}' --fonts $(DEMO_FONTS)
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-messages --frames 120 --out $(DEMO_OUT)/messages \
	  --options '{"start_scene":"MSGS"}' --fonts $(DEMO_FONTS)
	@# Played by keys: Enter past the first message at frame 60, Down twice on the choice at
	@# 150 and 165 (its options have shown by 120; the first Down highlights the first option)
	@# and Enter at 210 to take the second option.
	rm -rf $(DEMO_OUT)/input/frames out/demo-save-input
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-input --frames 360 --frame-every 30 --out $(DEMO_OUT)/input \
	  --options '{"start_scene":"0"}' --fonts $(DEMO_FONTS) --input 60:key:40,150:key:81,165:key:81,210:key:40
	@# The title fading in with its menu, on a copy of the writer's save whose prologue was played.
	rm -rf $(DEMO_OUT)/title/frames out/demo-save-title
	mkdir -p out/demo-save-title
	cp out/games/saves/title/savedata000 out/demo-save-title/
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-title --frames 240 --frame-every 30 --out $(DEMO_OUT)/title \
	  --options '{"skip_intro":true}' --fonts $(DEMO_FONTS)
	@# The menu page opening over a numbered scene: M (usage 16) at frame 30.
	rm -rf $(DEMO_OUT)/menu/frames out/demo-save-menu
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-menu --frames 120 --frame-every 10 --out $(DEMO_OUT)/menu \
	  --options '{"start_scene":"0"}' --fonts $(DEMO_FONTS) --input 30:key:16
	@# The second title's quick-load question over a numbered scene: the start key (usage 12)
	@# quick-saves at frame 40, select (usage 24) asks at frame 80 and the box fades in with
	@# the slot's picture.
	rm -rf $(DEMO_OUT)/orvain-dialog/frames out/demo-save-orvain-dialog
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-dialog --frames 150 --frame-every 10 \
	  --out $(DEMO_OUT)/orvain-dialog --options '{"start_scene":"5"}' --fonts $(DEMO_FONTS) --input 40:key:12,80:key:24

test: deps
	$(call CONFIGURE,asan)
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The threaded labels under the thread sanitizer (Mesa's own reports are suppressed in
# tools/tsan.supp). A cold build of its own and slow to run: CI leaves it out.
tsan: deps
	$(call CONFIGURE,tsan)
	cmake --build --preset tsan -j $(JOBS) --target $(TSAN_TARGETS)
	ctest --preset tsan -j $(JOBS)

bench: deps
	$(call CONFIGURE,bench)
	cmake --build --preset bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] || continue; \
	  "$$b" || { echo "$$b failed"; exit 1; }; done

# The optimised build, compiled only (CI builds it with WERROR=ON). The bench preset is
# the release preset plus the benchmark programs, so building it compiles both.
compile: deps
	$(call CONFIGURE,bench)
	cmake --build --preset bench -j $(JOBS)

install: deps
	$(call CONFIGURE,release)
	cmake --build --preset release -j $(JOBS) --target qvostrel qvostrel-host
	cmake --install build/release --prefix $(PREFIX)

fuzz: deps fuzz-deps
	$(call CONFIGURE,fuzz)
	cmake --build --preset fuzz -j $(JOBS)
	@for f in build/fuzz/fuzz/fuzz_*; do case $$f in *_replay) continue;; esac; \
	  [ -x "$$f" ] || continue; n=$$(basename $$f); mkdir -p build/fuzz/corpus/$$n fuzz/corpus/$$n; \
	  echo "== $$n"; "$$f" -max_total_time=$${FUZZ_SECONDS:-10} -rss_limit_mb=2048 build/fuzz/corpus/$$n fuzz/corpus/$$n || exit 1; done

clean:
	rm -rf build out
