#pragma once
// The device's vibrator. Games ask for one short impact pulse at a time (a vibration block repeats
// it on a timer). The desktop has no vibrator: its form does nothing. FakeHaptics counts the pulses
// so tests can check what a game asked for.

namespace engine::services {

class Haptics {
public:
    virtual ~Haptics() = default;
    // One short impact pulse. Never blocks, never fails (a device without a vibrator ignores it).
    virtual void impact() = 0;
};

class DesktopHaptics : public Haptics {
public:
    void impact() override {}
};

class FakeHaptics : public Haptics {
public:
    void impact() override { ++impacts; }
    int impacts = 0;
};

}  // namespace engine::services
