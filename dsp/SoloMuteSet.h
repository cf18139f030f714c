#pragma once

#include <memory>

/** Which modules of a chain are heard when the user mutes some and solos others.
    With any solo set a module is active when soloed and not muted; otherwise when not muted.
    Mute wins over solo. */
class SoloMuteSet
{
public:
    SoloMuteSet() noexcept = default;

    /** Sizes the set (once, when the owner is built): clears every flag, all modules active. */
    void setSize (int newCount);

    /** Recomputes anySolo and every active flag from the mute and solo flags. */
    void update() noexcept;

    void setMute (int index, bool shouldMute) noexcept;
    void setSolo (int index, bool shouldSolo) noexcept;

    /** 2 active, 0 muted, 1 silent only because another module is soloed. */
    int getState (int index) const noexcept;

    bool isActive (int index) const noexcept;
    bool hasAnySolo() const noexcept { return anySolo != 0; }
    int size() const noexcept { return count; }

private:
    int count = 0;
    std::unique_ptr<unsigned char[]> mute;
    std::unique_ptr<unsigned char[]> solo;
    unsigned char anySolo = 0;
    std::unique_ptr<unsigned char[]> active;
};
