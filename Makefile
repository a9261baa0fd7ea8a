# Thin wrapper over CMake presets. `make demo` and `make test` install what they need first.
# WERROR=ON turns the project's warnings into errors (CI does); PREFIX is where
# `make install` puts the library, its header, pkg-config and CMake files and the host.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
DEMO_OUT ?= out/demo
# The host's font folder: the CJK fonts that draw the sample games' Japanese text.
DEMO_FONTS ?= /usr/share/fonts/opentype/noto
WERROR ?= OFF
# 0: `make clang` builds the libFuzzer harnesses without running them over their corpora
# (CI does: its test build replays every corpus under the sanitizers, label fuzz).
CLANG_CORPUS ?= 1
PREFIX ?= /usr/local
CONFIGURE = cmake --preset $(1) -DOSTREL_WERROR=$(WERROR) >/dev/null

DEB_PACKAGES := cmake ninja-build g++ pkg-config ccache zlib1g-dev libopus-dev libpng-dev \
  libjpeg62-turbo-dev nlohmann-json3-dev libfmt-dev libegl-dev libgles-dev libegl-mesa0 \
  libgl1-mesa-dri libavcodec-dev libswscale-dev libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev \
  fonts-dejavu-core fonts-dejavu-extra fonts-noto-cjk fonts-liberation2 fonts-noto-core \
  fonts-droid-fallback

FUZZ_PACKAGES := clang-19 libclang-rt-19-dev

# What the demo's sample games are written with besides: the speech program that says
# the first title's voiced lines (without it the writer gives them tones).
DEMO_PACKAGES := espeak-ng

# The test programs of the labels with threads of their own, for `make tsan`.
TSAN_TARGETS := test_e2e test_plugin test_game test_assets test_audio test_movie test_base

.PHONY: deps fuzz-deps build demo survey soak test tsan bench compile install fuzz clang clean

# The demo's screens of the japanese sample, reached by keys at given frames (USB usages:
# 16 M, 40 Enter, 81 Down, 80 Left, 5 B): the menu's buttons over the story's first scene
# (once its opening fade has run), the
# backlog after the MSGS scene's messages, and from the title (the prologue played)
# Down three times to the extras, whose tab column Left reaches.
SCREEN_KEYS_save := 120:key:16,180:key:40
SCREEN_KEYS_config := 120:key:16,170:key:81,180:key:81,190:key:40
SCREEN_KEYS_backlog := 40:key:40,80:key:40,120:key:40,160:key:40,200:key:5
SCREEN_TO_EXTRAS := 160:key:81,175:key:81,190:key:81,205:key:40
SCREEN_KEYS_gallery := $(SCREEN_TO_EXTRAS)
SCREEN_KEYS_music := $(SCREEN_TO_EXTRAS),290:key:80,305:key:81,320:key:40
SCREEN_KEYS_flowchart := $(SCREEN_TO_EXTRAS),290:key:80,305:key:81,320:key:81,335:key:40
SCREEN_KEYS_endings := $(SCREEN_TO_EXTRAS),290:key:80,305:key:81,320:key:81,335:key:81,350:key:81,365:key:40
# The first title's sample played through from a fresh save by keys alone (PLAY_KEYS_*):
# Enter every 40 frames reads the story; at its question Down and Enter take the second
# answer, and Enter reads on through its ending, which the save records. Then, each a start on
# the same save folder without the intro: the title's new game (Enter), two lines, the
# menu (M) and its save item, a slot and the question's yes; the title's load (Down
# twice, Enter), the slot and yes; the extras' gallery, music room and flowchart.
PLAY_KEYS_story := $(shell seq -s, -f '%g:key:40' 60 40 2980),3000:key:81,3040:key:40,$(shell seq -s, -f '%g:key:40' 3120 40 3760)
PLAY_KEYS_save := 160:key:40,300:key:40,360:key:40,420:key:16,480:key:40,560:key:40,620:key:40,700:key:40
PLAY_KEYS_load := 200:key:81,215:key:81,230:key:40,320:key:40,440:key:40
# On the title's menu the first Down shows the cursor, on the new game (below the continue
# item the saved story adds); each further one moves it.
PLAY_KEYS_gallery := 200:key:81,215:key:81,230:key:81,245:key:81,260:key:40
PLAY_KEYS_music := $(PLAY_KEYS_gallery),345:key:80,360:key:81,375:key:40
# The extras' flowchart (the tab column's third row), which the ending opened: the story's
# nodes, the ending taken lit and the other locked; Down moves the cursor from the
# prologue to the street, whose panel fades in.
PLAY_KEYS_flowchart := $(PLAY_KEYS_gallery),345:key:80,360:key:81,375:key:81,390:key:40,470:key:81
# The second title's sample the same way (ORVAIN_PLAY_KEYS_*): its first start on a fresh
# save shows the two cards and runs the story; Enter every 50 frames reads it; after the
# opening the tea-time selection opens, where Right takes its last row and Enter goes on
# (no Enter falls on it before); at its
# question Down shows the cursor on the first answer and Enter takes it (inside the tower,
# whose sunrise picture opens a gallery cell), and Enter reads on to its ending and the
# title. Then starts without the intro: the title's new game (Enter), two lines, the menu
# (M), its save item, the page's first cell and the dialog's yes; the title's load (the
# menu's cursor starts on it once a slot is filled), the cell and yes: back at the saved
# line; Right (the extras, the menu's last item) and Enter, then the extras' gallery
# (Down, Enter) and music room (Down twice, Enter).
ORVAIN_PLAY_KEYS_story := $(shell seq -s, -f '%g:key:40' 720 50 1500),1650:key:79,1700:key:40,$(shell seq -s, -f '%g:key:40' 1750 50 3450),3500:key:81,3530:key:40,$(shell seq -s, -f '%g:key:40' 3600 50 4300)
ORVAIN_PLAY_KEYS_save := 200:key:40,420:key:40,480:key:40,560:key:16,590:key:40,680:key:40,730:key:40
ORVAIN_PLAY_KEYS_load := 230:key:40,330:key:40,400:key:40
ORVAIN_TO_EXTRAS := 240:key:79,250:key:40
ORVAIN_PLAY_KEYS_gallery := $(ORVAIN_TO_EXTRAS),340:key:81,350:key:40
ORVAIN_PLAY_KEYS_music := $(ORVAIN_TO_EXTRAS),340:key:81,350:key:81,360:key:40
# One play run: $(1) its folder under $(DEMO_OUT)/play, $(2) the frames, $(3) the variable
# of its keys, $(4) the start options, $(5) the frames between two written, $(6) the game
# (empty: japanese), whose runs share the save folder out/demo-save-play[-game].
define PLAY_RUN
./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
  --game out/games/$(or $(6),japanese) --save out/demo-save-play$(if $(6),-$(6)) --frames $(2) --frame-every $(5) \
  --out $(DEMO_OUT)/play/$(1) --options '$(4)' --fonts $(DEMO_FONTS) --input $($(3))
endef
# One screen's run: $(1) the screen, $(2) the start options, $(3) the save to start from
# (empty: a fresh one), $(4) the frames, $(5) the variable of its keys. The run fails
# unless its summary names the screen.
define SCREEN_RUN
mkdir -p out/demo-save-screens/$(1)
$(if $(3),cp $(3) out/demo-save-screens/$(1)/savedata000)
./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
  --game out/games/japanese --save out/demo-save-screens/$(1) --frames $(4) --frame-every 30 \
  --out $(DEMO_OUT)/screens/$(1) --options '$(2)' --fonts $(DEMO_FONTS) --input $($(5))
grep -Eq '"screen": ?"$(1)"' $(DEMO_OUT)/screens/$(1)/state.json || { echo "demo: the $(1) screen was not reached" >&2; exit 1; }
endef

deps:
	@scripts/install-deps.sh $(DEB_PACKAGES)

fuzz-deps:
	@scripts/install-deps.sh $(FUZZ_PACKAGES)

build: deps
	$(call CONFIGURE,dev)
	cmake --build --preset dev -j $(JOBS)

# The demo needs only the library, the host and the sample-game writer.
demo: deps
	@scripts/install-deps.sh $(DEMO_PACKAGES)
	$(call CONFIGURE,dev)
	cmake --build --preset dev -j $(JOBS) --target qvostrel qvostrel-host ostrel-mkgame
	./build/dev/bin/ostrel-mkgame out/games
	@# Frames of an earlier run, written at another cadence, would mix with the new ones.
	rm -rf $(DEMO_OUT)/frames
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save --frames 780 --frame-every 60 --out $(DEMO_OUT) \
	  --options '{"start_scene":"DEMO"}' --fonts $(DEMO_FONTS)
	grep -Eq '"waitState": ?"halt"' $(DEMO_OUT)/state.json && grep -Eq '"screen": ?"title"' $(DEMO_OUT)/state.json || { echo "demo: the DEMO scene did not end at the title" >&2; exit 1; }
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-stage --frames 120 --out $(DEMO_OUT)/stage \
	  --options '{"start_scene":"STAGE"}' --fonts $(DEMO_FONTS)
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-messages --frames 120 --out $(DEMO_OUT)/messages \
	  --options '{"start_scene":"MSGS"}' --fonts $(DEMO_FONTS)
	@# The story from its first scene, played by keys: Enter every 60 frames turns its pages.
	rm -rf $(DEMO_OUT)/input/frames out/demo-save-input
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-input --frames 720 --frame-every 30 --out $(DEMO_OUT)/input \
	  --options '{"start_scene":"0"}' --fonts $(DEMO_FONTS) \
	  --input 120:key:40,180:key:40,240:key:40,300:key:40,360:key:40,420:key:40,480:key:40,540:key:40,600:key:40,660:key:40
	@# The title fading in with its menu, on a copy of the writer's save whose prologue was played.
	rm -rf $(DEMO_OUT)/title/frames out/demo-save-title
	mkdir -p out/demo-save-title
	cp out/games/saves/title/savedata000 out/demo-save-title/
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-title --frames 240 --frame-every 30 --out $(DEMO_OUT)/title \
	  --options '{"skip_intro":true}' --fonts $(DEMO_FONTS)
	grep -Eq '"screen": ?"title"' $(DEMO_OUT)/title/state.json || { echo "demo: the title screen was not reached" >&2; exit 1; }
	@# The menu page opening over a numbered scene: M (usage 16) at frame 30.
	rm -rf $(DEMO_OUT)/menu/frames out/demo-save-menu
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-menu --frames 120 --frame-every 10 --out $(DEMO_OUT)/menu \
	  --options '{"start_scene":"0"}' --fonts $(DEMO_FONTS) --input 30:key:16
	grep -Eq '"screen": ?"menu"' $(DEMO_OUT)/menu/state.json || { echo "demo: the menu did not open" >&2; exit 1; }
	@# The screens, each reached by keys into $(DEMO_OUT)/screens/<screen>/ (see SCREEN_RUN).
	rm -rf $(DEMO_OUT)/screens out/demo-save-screens
	mkdir -p out/demo-save-screens
	@# The flowchart opens from the extras once an ending was seen: ending bit 1 is G300 bit 1.
	cp out/games/saves/title/savedata000 out/demo-save-screens/ending-seen
	printf '\x02' | dd of=out/demo-save-screens/ending-seen bs=1 seek=708 conv=notrunc status=none
	$(call SCREEN_RUN,save,{"start_scene":"0"},,240,SCREEN_KEYS_save)
	$(call SCREEN_RUN,config,{"start_scene":"0"},,270,SCREEN_KEYS_config)
	$(call SCREEN_RUN,backlog,{"start_scene":"MSGS"},,240,SCREEN_KEYS_backlog)
	$(call SCREEN_RUN,flowchart,{"skip_intro":true},out/demo-save-screens/ending-seen,420,SCREEN_KEYS_flowchart)
	$(call SCREEN_RUN,gallery,{"skip_intro":true},out/games/saves/title/savedata000,330,SCREEN_KEYS_gallery)
	$(call SCREEN_RUN,music,{"skip_intro":true},out/games/saves/title/savedata000,420,SCREEN_KEYS_music)
	$(call SCREEN_RUN,endings,{"skip_intro":true},out/games/saves/title/savedata000,480,SCREEN_KEYS_endings)
	@# The mode panel sliding down over the story's first line: a tap at the top edge at
	@# frame 150; frames 170 to 240 show it open, its hint above the line and its ruby.
	rm -rf $(DEMO_OUT)/mode-panel/frames out/demo-save-mode-panel
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/japanese --save out/demo-save-mode-panel --frames 240 --frame-every 10 \
	  --out $(DEMO_OUT)/mode-panel --options '{"start_scene":"0"}' --fonts $(DEMO_FONTS) --input 150:tap:960:20
	@# The second title's quick-load question over the story's first scene: the start key
	@# (usage 12) quick-saves at frame 120, once its sky has faded in, select (usage 24) asks
	@# at frame 160 and the box fades in with the slot's picture (the sky's thumbnail).
	rm -rf $(DEMO_OUT)/orvain-dialog/frames out/demo-save-orvain-dialog
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-dialog --frames 230 --frame-every 10 \
	  --out $(DEMO_OUT)/orvain-dialog --options '{"start_scene":"0"}' --fonts $(DEMO_FONTS) --input 120:key:12,160:key:24
	grep -Eq '"page": ?"confirm"' $(DEMO_OUT)/orvain-dialog/state.json || { echo "demo: the quick-load question did not open" >&2; exit 1; }
	@# The second title's first start on a fresh save: its two cards, then the story, which
	@# marks the first start done: Enter every 60 frames from frame 720 on turns its first
	@# pages (the sky over the harbour, the two characters entering, a line with ruby); then
	@# a second start on the same save folder skipping the intro: the title fading in with
	@# its music and menu.
	rm -rf $(DEMO_OUT)/orvain/start/frames $(DEMO_OUT)/orvain/title/frames out/demo-save-orvain
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain --frames 1260 --frame-every 30 \
	  --out $(DEMO_OUT)/orvain/start --fonts $(DEMO_FONTS) \
	  --input 720:key:40,780:key:40,840:key:40,900:key:40,960:key:40,1020:key:40,1080:key:40,1140:key:40
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain --frames 240 --frame-every 30 \
	  --out $(DEMO_OUT)/orvain/title --options '{"skip_intro":true}' --fonts $(DEMO_FONTS)
	grep -Eq '"screen": ?"title"' $(DEMO_OUT)/orvain/title/state.json || { echo "demo: the second title's title was not reached" >&2; exit 1; }
	@# The second title's CG gallery: the unlock scene sets every unlock flag; a start
	@# skipping the intro then goes by keys to the extras (Up at 200, Enter at 215), the
	@# gallery (Down at 320, Enter at 335), shows its first page with the sample's two
	@# pictures, and opens cell 2's sunrise picture (Right at 480 and 495, Enter at 510).
	rm -rf $(DEMO_OUT)/orvain-gallery out/demo-save-orvain-gallery
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-gallery --frames 60 \
	  --out $(DEMO_OUT)/orvain-gallery/unlock --options '{"start_scene":"UNLK"}' --fonts $(DEMO_FONTS)
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-gallery --frames 660 --frame-every 30 \
	  --out $(DEMO_OUT)/orvain-gallery --options '{"skip_intro":true}' --fonts $(DEMO_FONTS) \
	  --input 200:key:82,215:key:40,320:key:81,335:key:40,480:key:79,495:key:79,510:key:40
	grep -Eq '"page": ?"gallery"' $(DEMO_OUT)/orvain-gallery/state.json || { echo "demo: the second title's gallery did not open" >&2; exit 1; }
	@# The second title's archive: a first run plays UNLK, whose flags open every item; a
	@# second run on the same save folder skips the intro, takes the extras (Right, Enter)
	@# and their archive (Enter), goes up from the back button to entry 14 and opens its
	@# list (Enter): the list's rows and the entry's figure shining; Enter on the first row
	@# chooses it: its preview shows and the cursor moves to the start button.
	rm -rf $(DEMO_OUT)/orvain-archive/unlock/frames $(DEMO_OUT)/orvain-archive/archive/frames out/demo-save-orvain-archive
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-archive --frames 60 --frame-every 30 \
	  --out $(DEMO_OUT)/orvain-archive/unlock --options '{"start_scene":"UNLK"}' --fonts $(DEMO_FONTS)
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-archive --frames 600 --frame-every 30 \
	  --out $(DEMO_OUT)/orvain-archive/archive --options '{"skip_intro":true}' --fonts $(DEMO_FONTS) \
	  --input 240:key:79,250:key:40,340:key:40,480:key:82,490:key:40,560:key:40
	grep -Eq '"page": ?"archive"' $(DEMO_OUT)/orvain-archive/archive/state.json || { echo "demo: the second title's archive did not open" >&2; exit 1; }
	@# The second title's music room: a first run plays UNLK, whose flags open every track;
	@# a second run on the same save folder skips the intro, takes the extras (Right, Enter)
	@# and their music room (Down twice, Enter), goes down to the play control, the tabs and
	@# the first track, right twice to the row's third track and plays it (Enter): its light
	@# beams sweep the now-playing panel.
	rm -rf $(DEMO_OUT)/orvain-music/unlock/frames $(DEMO_OUT)/orvain-music/room/frames out/demo-save-orvain-music
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-music --frames 60 --frame-every 30 \
	  --out $(DEMO_OUT)/orvain-music/unlock --options '{"start_scene":"UNLK"}' --fonts $(DEMO_FONTS)
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-music --frames 720 --frame-every 30 \
	  --out $(DEMO_OUT)/orvain-music/room --options '{"skip_intro":true}' --fonts $(DEMO_FONTS) \
	  --input 240:key:79,250:key:40,340:key:81,350:key:81,360:key:40,480:key:81,490:key:81,500:key:81,510:key:79,520:key:79,530:key:40
	grep -Eq '"page": ?"music"' $(DEMO_OUT)/orvain-music/room/state.json || { echo "demo: the second title's music room did not open" >&2; exit 1; }
	@# The second title's save page over the story's first scene (a cell's picture is the
	@# saved stage drawn again, so the scene must show one): M (usage 16) opens the menu at
	@# frame 150, Enter (usage 40) takes its save item at 180, Enter on the page's first cell
	@# at 270 and on the dialog at 320 writes the slot; the saving pop-up closes by 380.
	rm -rf $(DEMO_OUT)/orvain/save/frames out/demo-save-orvain-save
	./build/dev/bin/qvostrel-host run --plugin build/dev/lib/libqvostrel.so \
	  --game out/games/orvain --save out/demo-save-orvain-save --frames 420 --frame-every 10 \
	  --out $(DEMO_OUT)/orvain/save --options '{"start_scene":"0"}' --fonts $(DEMO_FONTS) \
	  --input 150:key:16,180:key:40,270:key:40,320:key:40
	grep -Eq '"saves": ?[1-9]' $(DEMO_OUT)/orvain/save/state.json || { echo "demo: the second title's save page wrote no save" >&2; exit 1; }
	@# The first title's sample played as a player would (see PLAY_KEYS_story).
	rm -rf $(DEMO_OUT)/play out/demo-save-play
	mkdir -p out/demo-save-play
	$(call PLAY_RUN,story,3800,PLAY_KEYS_story,{},100)
	grep -Eq '"endingsSetBits": ?[1-9]' $(DEMO_OUT)/play/story/state.json || { echo "demo: the story reached no ending" >&2; exit 1; }
	$(call PLAY_RUN,save,800,PLAY_KEYS_save,{"skip_intro":true},20)
	$(call PLAY_RUN,load,640,PLAY_KEYS_load,{"skip_intro":true},20)
	$(call PLAY_RUN,gallery,380,PLAY_KEYS_gallery,{"skip_intro":true},20)
	$(call PLAY_RUN,music,480,PLAY_KEYS_music,{"skip_intro":true},20)
	$(call PLAY_RUN,flowchart,540,PLAY_KEYS_flowchart,{"skip_intro":true},20)
	grep -Eq '"screen": ?"flowchart"' $(DEMO_OUT)/play/flowchart/state.json || { echo "demo: the flowchart was not reached" >&2; exit 1; }
	@# The second title's sample played the same way (see ORVAIN_PLAY_KEYS_story).
	rm -rf out/demo-save-play-orvain
	mkdir -p out/demo-save-play-orvain
	$(call PLAY_RUN,orvain/story,4400,ORVAIN_PLAY_KEYS_story,{},150,orvain)
	grep -Eq '"G130": ?32' $(DEMO_OUT)/play/orvain/story/state.json || { echo "demo: the second title's story did not reach its gallery picture" >&2; exit 1; }
	$(call PLAY_RUN,orvain/save,900,ORVAIN_PLAY_KEYS_save,{"skip_intro":true},20,orvain)
	$(call PLAY_RUN,orvain/load,900,ORVAIN_PLAY_KEYS_load,{"skip_intro":true},20,orvain)
	grep -Eq '"screen": ?"game"' $(DEMO_OUT)/play/orvain/load/state.json || { echo "demo: the second title's load did not return to the game" >&2; exit 1; }
	$(call PLAY_RUN,orvain/gallery,480,ORVAIN_PLAY_KEYS_gallery,{"skip_intro":true},20,orvain)
	$(call PLAY_RUN,orvain/music,600,ORVAIN_PLAY_KEYS_music,{"skip_intro":true},20,orvain)

# The screen survey alone: both titles' samples walked by input to every screen, each
# stop's frame checked from what the engine drew, and a contact sheet per title with its
# list of faults in out/survey/ (`make test` runs it too, label survey).
survey: deps
	$(call CONFIGURE,dev)
	cmake --build --preset dev -j $(JOBS) --target test_survey ostrel-mkgame
	ctest --test-dir build/dev -L survey -j 2 --output-on-failure

# The soak: one long session of each sample game (SOAK_FRAMES ticks) played by random
# input, side by side, in the dev build, where resident sizes mean what they say; each
# prints its sizes. `make test` runs the same test 600 frames long under the sanitizers.
SOAK_FRAMES ?= 60000
soak: deps
	$(call CONFIGURE,dev)
	cmake --build --preset dev -j $(JOBS) --target test_soak ostrel-mkgame
	OSTREL_SOAK_FRAMES=$(SOAK_FRAMES) ctest --test-dir build/dev -L soak -j 3 -V --timeout 3600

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

# The optimised build, compiled only. The bench preset is the release preset plus the
# benchmark programs, so building it compiles both.
compile: deps
	$(call CONFIGURE,bench)
	cmake --build --preset bench -j $(JOBS)

install: deps
	$(call CONFIGURE,release)
	cmake --build --preset release -j $(JOBS) --target qvostrel qvostrel-host
	cmake --install build/release --prefix $(PREFIX)

# Every harness for FUZZ_SECONDS, FUZZ_JOBS at a time, under the sanitizers: new inputs
# go to a scratch corpus in build/fuzz/corpus (the seeds in fuzz/corpus are read, never
# grown), an input slower than 10 s is a fault, and a fault's input is kept in
# build/fuzz/artifacts/<harness>/ beside the run's log in build/fuzz/logs/. One line per
# harness gives its executions and result; the target fails when any harness found a fault.
FUZZ_SECONDS ?= 10
FUZZ_JOBS ?= 1
fuzz: deps fuzz-deps
	$(call CONFIGURE,fuzz)
	cmake --build --preset fuzz -j $(JOBS)
	@ls build/fuzz/fuzz/fuzz_* | xargs -P $(FUZZ_JOBS) -I{} bash -c 'n=$$(basename {}); \
	  mkdir -p build/fuzz/corpus/$$n build/fuzz/artifacts/$$n build/fuzz/logs fuzz/corpus/$$n; \
	  {} -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=build/fuzz/artifacts/$$n/ build/fuzz/corpus/$$n fuzz/corpus/$$n > build/fuzz/logs/$$n.log 2>&1; \
	  rc=$$?; runs=$$(grep -o "number_of_executed_units: *[0-9]*" build/fuzz/logs/$$n.log | grep -o "[0-9]*$$"); \
	  [ $$rc = 0 ] && echo "$$n: $${runs:-0} runs, clean" || { echo "$$n: $${runs:-?} runs, FAULT (build/fuzz/logs/$$n.log)"; exit 1; }'

# CI's second build, with clang: the library, the tools and the benchmark programs
# compiled (not run), and every libFuzzer harness run once over its seed corpus, so code
# clang rejects and a harness that no longer builds or runs fail CI. Nothing in it is
# sanitized: the test build replays the same corpora under the sanitizers.
clang: deps fuzz-deps
	$(call CONFIGURE,clang)
	cmake --build --preset clang -j $(JOBS)
	@n=$$(ls build/clang/fuzz/fuzz_* 2>/dev/null | wc -l); [ "$$n" -gt 0 ] || { echo "no harness was built"; exit 1; }
	@[ "$(CLANG_CORPUS)" != 0 ] || { echo "the harnesses are built; their corpora are not run (CLANG_CORPUS=0)"; exit 0; }; \
	ls build/clang/fuzz/fuzz_* | xargs -P $(JOBS) -I{} bash -c 'n=$$(basename {}); \
	  {} -runs=0 -rss_limit_mb=2048 fuzz/corpus/$$n > build/clang/$$n.log 2>&1 \
	    || { cat build/clang/$$n.log; echo "$$n failed on its corpus"; exit 1; }' && \
	echo "every harness ran over its corpus"

clean:
	rm -rf build out
