/*
 * Loads a VST3 module, asks its plug-in factory to describe itself, and returns the answers as
 * key=value text lines. moduleInside finds the shared object inside the bundle. LoadedModule owns
 * the dlopen handle and pairs ModuleEntry with ModuleExit. describeFactory reads the factory and
 * class info, with the extra IPluginFactory2 fields when available, and releases both interfaces
 * before the module unloads at the end of its scope.
 */
#include "FactoryInfo.h"

#include "HostedPlugin.h"

#include <dlfcn.h>

#include <pluginterfaces/base/ipluginbase.h>

namespace
{
    juce::String hexOf (const Steinberg::TUID id)
    {
        juce::String text;
        for (int i = 0; i < 16; ++i)
            text << juce::String::toHexString ((int) (unsigned char) id[i]).paddedLeft ('0', 2).toUpperCase();
        return text;
    }

    // A path that is already a file is used as is. A bundle folder is searched as
    // Contents/<arch>/<name>.so, trying the three architectures in order and taking the first that
    // exists.
    juce::File moduleInside (const juce::File& bundle)
    {
        if (bundle.existsAsFile())
            return bundle;

        const auto name = bundle.getFileNameWithoutExtension() + ".so";
        for (auto arch : { "x86_64-linux", "aarch64-linux", "i386-linux" })
        {
            auto candidate = bundle.getChildFile ("Contents").getChildFile (arch).getChildFile (name);
            if (candidate.existsAsFile())
                return candidate;
        }

        throw HostError ("no module inside " + bundle.getFullPathName().toStdString());
    }

    struct LoadedModule
    {
        explicit LoadedModule (const juce::File& file)
        {
            // RTLD_NOW resolves every symbol at load time, so unresolved ones fail here.
            // RTLD_LOCAL keeps the module's symbols out of the global namespace.
            handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                throw HostError (std::string ("cannot load module: ") + dlerror());

            using Entry = bool (*) (void*);
            // ModuleEntry is optional. `entered` stays false when it is absent or returns false.
            if (auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry")))
                entered = entry (handle);
        }

        ~LoadedModule()
        {
            using Exit = bool (*)();
            // ModuleExit runs only after a successful ModuleEntry. When the constructor throws,
            // this destructor does not run at all.
            if (entered)
                if (auto exitFn = reinterpret_cast<Exit> (dlsym (handle, "ModuleExit")))
                    exitFn();
            dlclose (handle);
        }

        void* handle = nullptr;
        bool entered = false;
    };
}

juce::String describeFactory (const juce::File& bundle)
{
    if (! bundle.exists())
        throw HostError ("no plug-in bundle at " + bundle.getFullPathName().toStdString());

    // `module` lives until the function returns, so the factory is used only while the module is
    // loaded.
    LoadedModule module (moduleInside (bundle));

    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module.handle, "GetPluginFactory"));
    if (getFactory == nullptr)
        throw HostError ("module exports no GetPluginFactory");

    auto* factory = getFactory();
    if (factory == nullptr)
        throw HostError ("GetPluginFactory returned no factory");

    juce::String text;
    Steinberg::PFactoryInfo info;
    factory->getFactoryInfo (&info);
    text << "factory.vendor=" << info.vendor << "\n"
         << "factory.url=" << info.url << "\n"
         << "factory.email=" << info.email << "\n"
         << "factory.flags=" << info.flags << "\n";

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // Support for IPluginFactory2 is optional. When it is missing, factory2 stays null and the
    // extra class fields are skipped.
    factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

    const auto numClasses = factory->countClasses();
    text << "classes=" << numClasses << "\n";

    for (Steinberg::int32 i = 0; i < numClasses; ++i)
    {
        const auto prefix = "class" + juce::String (i) + ".";
        Steinberg::PClassInfo classInfo;
        factory->getClassInfo (i, &classInfo);
        text << prefix << "cid=" << hexOf (classInfo.cid) << "\n"
             << prefix << "category=" << classInfo.category << "\n"
             << prefix << "name=" << classInfo.name << "\n"
             << prefix << "cardinality=" << classInfo.cardinality << "\n";

        Steinberg::PClassInfo2 classInfo2;
        // The extra fields are printed only when getClassInfo2 returns kResultOk.
        if (factory2 != nullptr && factory2->getClassInfo2 (i, &classInfo2) == Steinberg::kResultOk)
            text << prefix << "subcategories=" << classInfo2.subCategories << "\n"
                 << prefix << "vendor=" << classInfo2.vendor << "\n"
                 << prefix << "version=" << classInfo2.version << "\n"
                 << prefix << "sdk=" << classInfo2.sdkVersion << "\n";
    }

    if (factory2 != nullptr)
        factory2->release();
    // Both interfaces are released here, before `module` unloads the library at scope end.
    factory->release();
    return text;
}
