// Sound: the audio device, the game's sounds and the sources that play them. Each frame it
// plays the frame's game events (the eagle's cry and retreat where the eagle is, every other
// sound at the skunk), keeps the day's ambience (birds crossfading into crickets with the sun)
// and puts the listener where the camera is. Makes no GL call and changes no game state.
// Owns the OpenAL device and context, one buffer per sound and every source; cleanup releases
// them all while the device is open (the destructor calls it when nobody did).
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

struct GameEvent;
struct ALCdevice_struct;    // OpenAL's ALCdevice
struct ALCcontext_struct;   // OpenAL's ALCcontext

enum SoundName : int {
    SOUND_CARROT_GATHERED,
    SOUND_CARROT_EATEN,
    SOUND_EAGLE_CRY,
    SOUND_EAGLE_RETREAT,
    SOUND_SPRAY,
    SOUND_SPRINT,
    SOUND_WON,
    SOUND_EATEN,
    SOUND_STARVED,
    SOUND_BIRDS,      // ambience loop of the morning and the day
    SOUND_CRICKETS,   // ambience loop of the evening and the night
    SOUND_COUNT
};

// The file of a sound under the sound folder, e.g. "eagle_cry.wav".
const char* soundFileName(SoundName name);

// The sound a game event plays; SOUND_COUNT for an event that plays none (a new day).
SoundName soundOfEvent(const GameEvent& event);

// How loud each ambience loop plays at a time of day (0 at dawn, 0.25 noon, 0.5 dusk, 1 the
// end of the night): birds alone until the afternoon, crickets alone from dusk, an equal-power
// crossfade between.
struct AmbienceMix {
    float birds;      // gain 0..1
    float crickets;   // gain 0..1
};
AmbienceMix ambienceMix(float dayFraction);

// What the sound needs of a frame.
struct SoundScene {
    glm::mat4 cameraPose = glm::mat4(1.0f);   // camera -> world: the listener's place and facing
    glm::vec3 skunkPosition = glm::vec3(0.0f);   // world
    glm::vec3 eaglePosition = glm::vec3(0.0f);   // world
    float dayFraction = 0.0f;                 // 0 at dawn .. 1 at the end of the night
    bool enabled = true;                      // false: silence (the M command)
};

class SoundSystem {
public:
    SoundSystem() = default;
    ~SoundSystem();
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Opens the default output device and its context and makes the sources. Without a device
    // prints one line, "SOUND UNAVAILABLE: <reason>" with OpenAL's own reason and the device's
    // name, and returns false; every later call then does nothing. What the audio libraries
    // print while OpenAL probes for a device is silenced; OpenAL's errors after that are not.
    bool open();
    bool isOpen() const { return context != nullptr; }

    // One buffer per sound file of the folder (e.g. "../data/sounds"); a missing or damaged
    // file prints its one ERROR line and that sound stays silent.
    void loadSounds(const std::string& folder);
    bool hasSound(SoundName name) const { return buffers[name] != 0; }

    // A new day: every sound still playing stops, and the ambience starts from its beginning.
    void startDay();

    // Plays the frame's events and follows the scene: listener, sources that follow the
    // eagle or the skunk, the ambience's mix, on or off. A device lost meanwhile (unplugged)
    // prints one "SOUND UNAVAILABLE: " line and the game goes on silent.
    void update(const std::vector<GameEvent>& events, const SoundScene& scene);

    // The paused game's sounds hold where they are and go on from there on resume.
    void setPaused(bool hold);

    // Releases every source and buffer, the context and the device.
    void cleanup();

private:
    struct Voice {
        unsigned int source = 0;
        bool followsEagle = false;
        unsigned long startedAt = 0;   // the play count when it started: the oldest is reused first
    };

    void play(SoundName name, const SoundScene& scene);
    Voice& freeVoice();

    ALCdevice_struct* device = nullptr;
    ALCcontext_struct* context = nullptr;
    unsigned int buffers[SOUND_COUNT] = {};
    unsigned int birdsSource = 0;
    unsigned int cricketsSource = 0;
    std::vector<Voice> voices;
    unsigned long playCount = 0;
    bool enabled = true;
    std::vector<unsigned int> heldSources;   // paused by setPaused, played again on resume
    std::string deviceName;
};

// Makes the global soundSystem, opens it, loads "../data/sounds" and starts the first day.
void startSound();
