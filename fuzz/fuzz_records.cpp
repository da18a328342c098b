// Records filled from a JSON text (fromJsonText): every record class of the
// foundation. What a record writes it reads back to the same text.
#include "FuzzSupport.h"

#include "config/setting/BaseSetting.h"
#include "config/setting/MouseSetting.h"
#include "config/setting/PointerSetting.h"
#include "orm/data/AudioRecordVO.h"
#include "orm/data/HotwordVO.h"
#include "orm/data/KeywordVO.h"
#include "orm/data/UserVO.h"

#include <QJsonDocument>

FUZZ_INIT()

namespace {

// Every field without a value (texts empty, numbers at their null marker), so
// a reread record holds only what the text gives it.
template <typename T> T emptyRecord()
{
    T record;
    for (const Meta_Field* field : record.metaClass()->fields()) {
        if (field->kind() != FieldKindBool)
            field->setFromString(&record, QString());
    }
    return record;
}

template <typename T> void roundTrip(const QString& text)
{
    T record;
    record.fromJsonText(text);
    const QByteArray written = record.toJson(true);
    FUZZ_CHECK(!written.isEmpty());
    FUZZ_CHECK(QJsonDocument::fromJson(written).isObject());

    T reread = emptyRecord<T>();
    reread.fromJsonText(QString::fromUtf8(written));
    FUZZ_CHECK(reread.toJson(true) == written);

    record.toJson(false);
    record.toVariantMap();
    T copy(record);
    FUZZ_CHECK(copy.toJson(true) == written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The record class comes from the input's length, so every seed reaches
    // each class after a few appended bytes.
    using RoundTrip = void (*)(const QString&);
    static const RoundTrip classes[] = {
        roundTrip<UserVO>,         roundTrip<KeywordVO>,       roundTrip<HotwordVO>,
        roundTrip<AudioRecordVO>,  roundTrip<BaseSetting>,     roundTrip<MouseSetting>,
        roundTrip<PointerSetting>, roundTrip<PodMouseSetting>,
    };
    classes[size % (sizeof classes / sizeof classes[0])](QString::fromUtf8(Fuzz::bytes(data, size)));
    return 0;
}
