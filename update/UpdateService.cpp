/*
 * Decides which addresses the program may contact or open, and where its update service is. One
 * strict parser underlies every address decision here, from the configured origin to links in a
 * reply. The settings are read anew on each call, the environment before the build's values, and
 * an empty origin means there is no service. Shutting down also advances a process-wide count, by
 * which code can tell that it happened.
 */
#include "update/UpdateService.h"

#include "update/NewVersionPresenter.h"
#include "widgets/PluginDialog.h"

#include "update/HttpTransfer.h"

#include "ZorBuildConfig.h"

#include <atomic>
#include <cstdlib>

namespace vq
{
    namespace
    {
        // Unset and blank variables both give an empty text, so callers fall back to the build's
        // value in either case.
        juce::String getEnvironment (const char* name)
        {
            const char* value = std::getenv (name);
            return value != nullptr ? juce::String::fromUTF8 (value).trim() : juce::String();
        }

        // Characters a URL we pass on may hold: letters, digits and the URL punctuation that no
        // shell or desktop helper reads specially. Quotes, blanks, "$", "`", "(", ")", "\",
        // "<", ">", "{", "}", "|", "^" and control characters are refused.
        bool isPlainUrlCharacter (juce::juce_wchar c)
        {
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                return true;

            return juce::String ("-._~:/?#[]@!&*+,;=%").containsChar (c);
        }

        // Expects lower case, which parseAddress ensures before it checks the host.
        bool isHostCharacter (juce::juce_wchar c)
        {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        }

        std::atomic<int> shutdowns { 0 };
    }

    void UpdateService::shutDown()
    {
        // Counted before the transfers are stopped, so code that resumes because its transfer
        // ended already sees the new count.
        ++shutdowns;
        stopHttpTransfers();

        // The offer's window goes with the service: a host may unload the module next.
        if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
            messageManager != nullptr && messageManager->isThisTheMessageThread())
            delete PluginDialog::findOpenDialog (NewVersionPresenter::dialogModalId);
    }

    int UpdateService::getShutdownCount() noexcept
    {
        return shutdowns.load();
    }

    UpdateService::Address UpdateService::parseAddress (const juce::String& url)
    {
        Address address;

        if (url.isEmpty() || url.length() > 2048)
            return address;

        for (auto c : url)
            if (! isPlainUrlCharacter (c))
                return address;

        // Covers both a missing "://" (-1) and an empty scheme (0).
        const int schemeEnd = url.indexOf ("://");
        if (schemeEnd <= 0)
            return address;

        const auto scheme = url.substring (0, schemeEnd).toLowerCase();
        if (scheme != "http" && scheme != "https")
            return address;

        const auto rest = url.substring (schemeEnd + 3);
        int authorityEnd = rest.indexOfAnyOf ("/?#");
        if (authorityEnd < 0)
            authorityEnd = rest.length();

        const auto authority = rest.substring (0, authorityEnd).toLowerCase();
        if (authority.containsChar ('@') || authority.containsChar ('[') || authority.containsChar (']'))
            return address;

        auto host = authority;
        // 0 means that no port was given; an explicit ":0" is refused below, so the two cannot be
        // confused.
        int port = 0;
        const int colon = authority.indexOfChar (':');

        if (colon >= 0)
        {
            host = authority.substring (0, colon);
            const auto portText = authority.substring (colon + 1);

            // Five digits at most keep getIntValue within int range; the digits-only test also
            // refuses a sign or a second colon.
            if (portText.isEmpty() || portText.length() > 5 || ! portText.containsOnly ("0123456789"))
                return address;

            port = portText.getIntValue();
            if (port <= 0 || port > 65535)
                return address;
        }

        if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-'))
            return address;

        for (auto c : host)
            if (! isHostCharacter (c))
                return address;

        address.valid = true;
        address.scheme = scheme;
        address.host = host;
        address.port = port;
        return address;
    }

    bool UpdateService::isContactableAddress (const juce::String& url)
    {
        const auto address = parseAddress (url);

        if (! address.valid)
            return false;

        // Plain http is for this one loopback address only; "localhost" does not match.
        return address.scheme == "https" || address.host == "127.0.0.1";
    }

    juce::String UpdateService::getOrigin()
    {
        auto setting = getEnvironment (hostEnvironmentVariable);

        if (setting.isEmpty())
            setting = juce::String::fromUTF8 (zor::buildconfig::updateServiceHost).trim();

        if (setting.isEmpty())
            return {};

        if (! setting.contains ("://"))
            setting = "https://" + setting;

        while (setting.endsWithChar ('/'))
            setting = setting.dropLastCharacters (1);

        const auto address = parseAddress (setting);

        // An origin only: scheme, host and port, nothing after them.
        if (! address.valid || setting.substring (setting.indexOf ("://") + 3).containsAnyOf ("/?#"))
            return {};

        if (! isContactableAddress (setting))
            return {};

        auto origin = address.scheme + "://" + address.host;
        if (address.port != 0)
            origin << ":" << address.port;

        return origin;
    }

    juce::URL UpdateService::getEndpoint()
    {
        const auto origin = getOrigin();
        return origin.isEmpty() ? juce::URL() : juce::URL (origin + endpointPath);
    }

    juce::String UpdateService::getSiteName()
    {
        auto name = getEnvironment (siteNameEnvironmentVariable);

        if (name.isEmpty())
            name = juce::String::fromUTF8 (zor::buildconfig::updateServiceSiteName).trim();

        return name;
    }

    bool UpdateService::isNewVersionCheckEnabled()
    {
        // Only these three words switch the check off; with another value, or none, it depends on
        // there being an origin.
        const auto checkSwitch = getEnvironment (checkSwitchEnvironmentVariable).toLowerCase();

        if (checkSwitch == "0" || checkSwitch == "off" || checkSwitch == "false")
            return false;

        return getOrigin().isNotEmpty();
    }

    bool UpdateService::isOnServiceHost (const juce::String& url)
    {
        const auto origin = getOrigin();
        if (origin.isEmpty())
            return false;

        const auto service = parseAddress (origin);
        const auto address = parseAddress (url);

        return service.valid && address.valid && address.host == service.host;
    }
}
