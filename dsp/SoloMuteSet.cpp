#include "dsp/SoloMuteSet.h"

void SoloMuteSet::setSize (int newCount)
{
    count = newCount > 0 ? newCount : 0;
    mute.reset (new unsigned char[static_cast<std::size_t> (count) + 1]());
    solo.reset (new unsigned char[static_cast<std::size_t> (count) + 1]());
    active.reset (new unsigned char[static_cast<std::size_t> (count) + 1]());
    update();
}

void SoloMuteSet::update() noexcept
{
    anySolo = 0;
    if (count <= 0)
        return;

    for (int i = 0; i < count; ++i)
        if (solo[i] != 0)
            anySolo = 1;

    for (int i = 0; i < count; ++i)
        active[i] = anySolo != 0 ? (solo[i] != 0 && mute[i] == 0) : (mute[i] == 0);
}

void SoloMuteSet::setMute (int index, bool shouldMute) noexcept
{
    if (index >= 0 && index < count)
        mute[index] = shouldMute ? 1 : 0;
}

void SoloMuteSet::setSolo (int index, bool shouldSolo) noexcept
{
    if (index >= 0 && index < count)
        solo[index] = shouldSolo ? 1 : 0;
}

bool SoloMuteSet::isActive (int index) const noexcept
{
    return index >= 0 && index < count && active[index] != 0;
}

int SoloMuteSet::getState (int index) const noexcept
{
    if (index < 0 || index >= count)
        return 0;
    if (active[index] != 0)
        return 2;
    return mute[index] != 0 ? 0 : 1;
}
