#pragma once
// Makes emitters as display objects and runs them: at the frame's particle stage every emitter on
// the stage advances one frame; the renderer draws each where it stands in the display tree, in
// one batch. Removing the display object (or its group) ends the emitter.
//
// One thread; the system must be destroyed before its engine. Emitters it made and that are still
// on the stage then stop moving (they stay drawable).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/Stage.h"
#include "engine/particles/Emitter.h"

namespace engine {
class Engine;
}

namespace engine::particles {

struct CreateResult {
    Display emitter;    // null when refused
    std::string error;  // why
};

class ParticleSystem {
public:
    explicit ParticleSystem(Engine& engine);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // An emitter on top of parent (the root when null) at (0, 0), its particles drawn with the
    // picture (Graphics::loadTexture). Refused without a picture or when kMaxEmitters of this
    // system's emitters are alive.
    CreateResult create(Handle parent, const EmitterDef& def, std::shared_ptr<Texture> texture);

    // Live emitters of this system.
    std::size_t count() const;
    // The emitter behind a display object (null for other objects and removed ones).
    Emitter* emitterOf(Handle object) const;

private:
    void step(double dt);

    Engine& engine_;
    std::uint64_t hook_ = 0;
    std::vector<Handle> emitters_;
    std::uint32_t seed_ = 1;
};

}  // namespace engine::particles
