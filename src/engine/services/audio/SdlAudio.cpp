#include "engine/services/audio/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine::services::audio {

namespace {

// The mixer's end-of-channel hook carries no user pointer; it reaches the open service here.
std::atomic<SdlAudio*> gOpen{nullptr};

class SdlSound final : public AudioCore::Decoded {
public:
    std::vector<unsigned char> bytes;  // a Stream sound's file until its first play
    Mix_Chunk* chunk = nullptr;
    std::size_t limit = 0;  // the most its samples may take once decoded

    ~SdlSound() override {
        if (chunk) Mix_FreeChunk(chunk);
    }
};

// Decodes to the output's format; refuses what decodes to more than `limit` bytes (a length that
// the file's frames and the decoder both misjudged), after freeing it.
Mix_Chunk* decode(const std::vector<unsigned char>& bytes, std::size_t limit, std::string& error) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        error = SDL_GetError();
        return nullptr;
    }
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk) {
        error = Mix_GetError();
    } else if (chunk->alen > limit) {
        Mix_FreeChunk(chunk);
        chunk = nullptr;
        error = "it decodes to more samples than its length holds";
    }
    return chunk;
}

Mix_MusicType musicType(SoundFormat format) {
    switch (format) {
        case SoundFormat::Wav: return MUS_WAV;
        case SoundFormat::Ogg: return MUS_OGG;
        case SoundFormat::Mp3: return MUS_MP3;
        case SoundFormat::Unknown: break;
    }
    return MUS_NONE;
}

}  // namespace

SdlAudio::SdlAudio(FrameTasks& tasks) : AudioCore(tasks) {
    SdlAudio* none = nullptr;
    if (!gOpen.compare_exchange_strong(none, this)) {
        error_ = "the audio device is held by another audio service";
    } else if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = SDL_GetError();
        gOpen.store(nullptr);
    } else {
        subsystem_ = true;
        // Missing MP3 or OGG decoders are not fatal: those files then fail to load, one by one.
        Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
            error_ = Mix_GetError();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystem_ = false;
            gOpen.store(nullptr);
        } else {
            open_ = true;
            Mix_AllocateChannels(channelCount);
            for (int ch = 1; ch <= channelCount; ++ch) applyGain(ch, outputGain(ch));
            Mix_ChannelFinished(&SdlAudio::onChannelFinished);
        }
    }
    if (!open_) SDL_LogWarn(SDL_LOG_CATEGORY_APPLICATION, "audio output unavailable, sounds stay silent: %s", error_.c_str());
}

SdlAudio::~SdlAudio() {
    if (open_) {
        // Unhooked first: the mixer takes its lock, so no end is in flight on the audio thread
        // once this returns, and the halts below report nothing.
        Mix_ChannelFinished(nullptr);
    }
    shutdown();  // frees the chunks while the mixer still knows them
    if (open_) {
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (open_) gOpen.store(nullptr);
}

void SdlAudio::onChannelFinished(int mixerChannel) {
    // Runs on the audio thread (or inside a halt): only posts.
    if (SdlAudio* self = gOpen.load()) self->channelEnded(mixerChannel + 1);
}

std::unique_ptr<AudioCore::Decoded> SdlAudio::prepare(const std::filesystem::path&, std::vector<unsigned char> bytes,
                                                      SoundFormat format, LoadMode mode, double& seconds,
                                                      std::string& error) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        error = "the file is too large";
        return nullptr;
    }
    auto sound = std::make_unique<SdlSound>();
    if (!open_) {
        // The silent form cannot decode (the mixer needs an open device); it keeps the checked file,
        // which it never decodes.
        if (seconds < 0) seconds = 0;
        sound->bytes = std::move(bytes);
        return sound;
    }
    // The mixer's streaming decoder reads the headers (and tells the length) without decoding the
    // samples: a sound is checked and measured this way before anything is decoded.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        error = SDL_GetError();
        return nullptr;
    }
    Mix_Music* music = Mix_LoadMUSType_RW(rw, musicType(format), 1);
    if (!music) {
        error = Mix_GetError();
        return nullptr;
    }
    seconds = std::max(seconds, Mix_MusicDuration(music));
    Mix_FreeMusic(music);
    if (!(seconds >= 0) || seconds > maxSeconds) return nullptr;
    // Decoders may round a sound's end up to their block: a little room past its length.
    sound->limit = decodedBytes(seconds * 1.01 + 0.5);
    if (mode == LoadMode::Whole) {
        sound->chunk = decode(bytes, sound->limit, error);
        if (!sound->chunk) return nullptr;
        return sound;
    }
    sound->bytes = std::move(bytes);
    return sound;
}

bool SdlAudio::start(int channel, Decoded& decoded, int loops, std::string& error) {
    auto& sound = static_cast<SdlSound&>(decoded);
    if (!sound.chunk) {
        std::string why;
        sound.chunk = decode(sound.bytes, sound.limit, why);
        if (!sound.chunk) {
            error = "cannot decode the sound: " + why;
            return false;
        }
        sound.bytes.clear();
        sound.bytes.shrink_to_fit();
    }
    if (Mix_PlayChannel(channel - 1, sound.chunk, loops) < 0) {
        error = std::string("cannot play the sound: ") + Mix_GetError();
        return false;
    }
    return true;
}

void SdlAudio::halt(int channel) {
    if (open_) Mix_HaltChannel(channel - 1);
}

void SdlAudio::pauseChannel(int channel) {
    if (open_) Mix_Pause(channel - 1);
}

void SdlAudio::resumeChannel(int channel) {
    if (open_) Mix_Resume(channel - 1);
}

bool SdlAudio::busy(int channel) const {
    return open_ && Mix_Playing(channel - 1) != 0;
}

void SdlAudio::applyGain(int channel, double gain) {
    if (open_) Mix_Volume(channel - 1, static_cast<int>(std::lround(gain * MIX_MAX_VOLUME)));
}

}  // namespace engine::services::audio
