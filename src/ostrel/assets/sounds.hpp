#pragma once
// The sound side of the asset store: the sound archive of the game folder, system
// sounds by item id, stream sounds by name (from the archive or stream/NAME.opus)
// decoded on loader threads, and plain sound files.

#include <memory>
#include <string>
#include <string_view>

#include "assets/asset_store.hpp"
#include "assets/loader_pool.hpp"
#include "base/channel.hpp"
#include "base/error.hpp"

namespace ostrel::audio {
struct SoundArchive;
}

namespace ostrel::assets {

// Reads the whole file and its tables. The archive keeps its own copy of the bytes
// rather than a mapping of the file, so a file cut short while the game runs cannot
// fault a later read of its sounds. Errors: "mapping {file_name}" over the system's
// error (the start-up's long-standing text), and the sound archive reader's errors.
Result<std::shared_ptr<const audio::SoundArchive>> open_sound_archive_file(const std::string& path,
                                                                           std::string_view file_name);

// The archive's "wsd_NAME", then "NAME", then the stream file at `path`.
Result<SharedSound> load_stream_sound(const audio::SoundArchive* archive, const std::string& path,
                                      std::string_view name);

// A file of the game folder decoded as container Opus, without any cache.
// Errors: "reading {name}" over the system's error, the decoder's errors.
Result<SharedSound> read_sound_file(const AssetStore& store, std::string_view name);

struct PendingSoundLoad {
    Receiver<Result<SharedSound>> receiver;
    std::string name;
    std::shared_ptr<LoaderJob> job;
};

}  // namespace ostrel::assets
