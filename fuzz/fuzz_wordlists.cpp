// The voice-search word lists as start-up reads them from the application
// folder (hotwords.json, keywords.json, autokeywords.json), saved and read
// again.
#include "FuzzSupport.h"

#include "config/HotwordKeywordStore.h"

FUZZ_INIT()

namespace {

template <typename T> void saveAndReload(DataHandler<T>& list)
{
    const int count = list.items.size();
    // After a failed save the file need not match the list, so there is nothing to compare.
    if (list.save() != 0)
        return;
    // load() appends, so without this clear a list of 3 records would come back as 6.
    list.items.clear();
    list.load();
    FUZZ_CHECK(list.items.size() == count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    for (const char* name : {"/config/hotwords.json", "/config/keywords.json", "/config/autokeywords.json"})
        Fuzz::writeAppFile(QString::fromLatin1(name), input);

    HotwordKeywordStore* store = HotwordKeywordStore::instance();
    // The store is one instance for the whole process and still holds the previous input's
    // records, which load() would add to.
    store->hotwords.items.clear();
    store->keywords.items.clear();
    store->autokeywords.items.clear();
    store->load();
    // Both files got identical bytes, so the two lists must come out equally long.
    FUZZ_CHECK(store->keywords.items.size() == store->autokeywords.items.size());

    saveAndReload(store->hotwords);
    saveAndReload(store->keywords);
    return 0;
}
