/*
 * Ties emitters to the engine's frame. The stage owns the display objects and this system keeps
 * only handles, so an object may vanish at any time; step and create drop its handle when they
 * next run.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>

#include "engine/Engine.h"

namespace engine::particles {

ParticleSystem::ParticleSystem(Engine& engine) : engine_(engine) {
    // The hook captures this, so the system must stay at one address until the destructor removes
    // the hook.
    hook_ = engine_.addStageHook(FrameStage::Particles, [this](double dt) { step(dt); });
}

ParticleSystem::~ParticleSystem() { engine_.removeStageHook(hook_); }

std::size_t ParticleSystem::count() const {
    std::size_t n = 0;
    for (Handle h : emitters_) n += engine_.stage().alive(h) ? 1 : 0;
    return n;
}

Emitter* ParticleSystem::emitterOf(Handle object) const {
    const DisplayObject* o = engine_.stage().get(object);
    return o && o->kind == Kind::Emitter ? o->emitter.get() : nullptr;
}

CreateResult ParticleSystem::create(Handle parent, const EmitterDef& def, std::shared_ptr<Texture> texture) {
    CreateResult r;
    Stage& stage = engine_.stage();
    // Dead handles go first, so that removed emitters do not use up the limit.
    emitters_.erase(std::remove_if(emitters_.begin(), emitters_.end(), [&](Handle h) { return !stage.alive(h); }),
                    emitters_.end());
    if (emitters_.size() >= std::size_t(kMaxEmitters)) {
        r.error = "too many emitters (at most " + std::to_string(kMaxEmitters) + " at once)";
        return r;
    }
    if (!texture) {
        r.error = "no picture for the particles";
        return r;
    }
    // Successive seeds keep emitters with equal definitions from moving alike.
    r.emitter = stage.newEmitter(parent, std::make_shared<Emitter>(def, std::move(texture), seed_++));
    emitters_.push_back(r.emitter.handle());
    return r;
}

void ParticleSystem::step(double dt) {
    Stage& stage = engine_.stage();
    for (std::size_t i = 0; i < emitters_.size();) {
        DisplayObject* o = stage.get(emitters_[i]);
        if (!o) {
            // The last handle takes the freed slot and is handled next, since i does not advance.
            emitters_[i] = emitters_.back();
            emitters_.pop_back();
            continue;
        }
        o->emitter->update(dt, {o->x, o->y});
        ++i;
    }
}

}  // namespace engine::particles
