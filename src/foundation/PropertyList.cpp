/*
 * Converts between QVariant trees and libplist node trees, with bytes or files on the outer side.
 * Reading goes from read to fromData, which checks size and form before a parser sees the bytes,
 * and then variantFromNode walks the parsed tree recursively. Writing goes the other way:
 * nodeFromVariant builds a tree, serialized turns it into XML or binary bytes, and write puts the
 * XML on disk. The recursive helpers throw ConversionError, which fromData and nodeOrError turn
 * into an empty optional and a text. The parsed tree and the buffers taken during the walk sit in
 * owning pointers, so a throw midway frees them.
 */
#include "PropertyList.h"

#include "BinaryPlistStrings.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTimeZone>

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceDateSecondsSinceEpoch = 978307200;

// Raised while converting and turned into the caller's error text at the
// boundary of this file.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// plist_free releases a node with everything below it, so a PlistNode must hold a root that no
// container has taken over.
struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// For the iterators, keys, strings and data blocks that libplist allocates and leaves to the
// caller to free.
struct MallocFree
{
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using MallocPointer = std::unique_ptr<T, MallocFree>;

// Lets a caller report and return in one statement. With a null error the reason is dropped.
template <typename T>
std::optional<T> failed(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

// The root counts as depth 0, so a value at depth 256 still passes and one at 257 is refused. This
// bounds the recursion in both directions.
void checkDepth(int depth)
{
    if (depth > PropertyList::maximumDepth)
        throw ConversionError(QStringLiteral("the property list is nested too deeply"));
}

// ---- property list -> QVariant

QVariant variantFromNode(plist_t node, int depth);

// The values stay owned by the dictionary node; only the iterator and each key copy must be freed
// here.
QVariant mapFromDictionary(plist_t node, int depth)
{
    QVariantMap map;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    const MallocPointer<void> iteratorOwner(iterator);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // Owned before the recursive call below, which can throw.
        const MallocPointer<char> keyOwner(key);
        // The iterator marks its end by leaving value null.
        if (!value)
            break;
        map.insert(QString::fromUtf8(key ? key : ""), variantFromNode(value, depth + 1));
    }
    return map;
}

// The items are borrowed from the array. A null item is not skipped: variantFromNode refuses it
// and the whole conversion fails.
QVariant listFromArray(plist_t node, int depth)
{
    QVariantList list;
    const uint32_t count = plist_array_get_size(node);
    list.reserve(count);
    for (uint32_t index = 0; index < count; ++index)
        list.append(variantFromNode(plist_array_get_item(node, index), depth + 1));
    return list;
}

QVariant stringFromNode(plist_t node)
{
    char* text = nullptr;
    plist_get_string_val(node, &text);
    const MallocPointer<char> owner(text);
    return QString::fromUtf8(text ? text : "");
}

QVariant bytesFromNode(plist_t node)
{
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    const MallocPointer<char> owner(bytes);
    // The explicit length keeps zero bytes inside the data; without it the copy would stop at the
    // first one.
    return bytes ? QByteArray(bytes, qsizetype(length)) : QByteArray();
}

QVariant dateFromNode(plist_t node)
{
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // The sum is taken in 64 bits, so no 32-bit second count overflows it. For example, -1 s and
    // 500000 µs give (978307200 - 1) * 1000 + 500 = 978307199500 ms, half a second before the
    // reference date.
    const qint64 milliseconds = (referenceDateSecondsSinceEpoch + seconds) * 1000 + microseconds / 1000;
    return QDateTime::fromMSecsSinceEpoch(milliseconds, QTimeZone::utc());
}

QVariant scalarFromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        // Negative integers are stored as their two's complement.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // A stored 2^64 - 7 comes back as -7.
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING:
        return stringFromNode(node);
    case PLIST_DATA:
        return bytesFromNode(node);
    case PLIST_DATE:
        return dateFromNode(node);
    // Dictionaries and arrays do not get here, since variantFromNode takes them first. What
    // remains, such as a UID node, has no QVariant counterpart.
    default:
        throw ConversionError(QStringLiteral("the property list holds a value of an unsupported kind"));
    }
}

// Recurses through mapFromDictionary and listFromArray, which pass depth + 1 for each child. The
// depth and null checks come first, so they hold for the root and for every child alike.
QVariant variantFromNode(plist_t node, int depth)
{
    checkDepth(depth);
    if (!node)
        throw ConversionError(QStringLiteral("the property list is incomplete"));
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return mapFromDictionary(node, depth);
    case PLIST_ARRAY:
        return listFromArray(node, depth);
    default:
        return scalarFromNode(node);
    }
}

// ---- QVariant -> property list

PlistNode nodeFromVariant(const QVariant& value, int depth);

// release hands each finished child to the dictionary, which then frees it. If a later child
// throws, the half-built dictionary is freed together with the children it already holds.
PlistNode dictionaryFromMap(const QVariantMap& map, int depth)
{
    PlistNode dictionary(plist_new_dict());
    for (auto entry = map.constBegin(); entry != map.constEnd(); ++entry)
        plist_dict_set_item(dictionary.get(), entry.key().toUtf8().constData(),
                            nodeFromVariant(entry.value(), depth + 1).release());
    return dictionary;
}

// Ownership of the items moves to the array as it does in dictionaryFromMap, and the list order is
// kept.
PlistNode arrayFromList(const QVariantList& list, int depth)
{
    PlistNode array(plist_new_array());
    for (const QVariant& item : list)
        plist_array_append_item(array.get(), nodeFromVariant(item, depth + 1).release());
    return array;
}

PlistNode dateFromDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        throw ConversionError(QStringLiteral("an invalid date cannot be stored in a property list"));
    const qint64 milliseconds = dateTime.toMSecsSinceEpoch() - referenceDateSecondsSinceEpoch * 1000;
    // Rounds towards the past, so that the microseconds below are never negative. For -1500 ms,
    // -((1500 + 999) / 1000) gives -2 s, and the rest is (-1500 + 2000) * 1000 = 500000 µs. Plain
    // division would give -1 s and a negative rest.
    const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
    // Seconds are stored in 32 bits, which reaches about 68 years to either side of 2001. Without
    // this check the cast below would change the date silently.
    if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
        throw ConversionError(QStringLiteral("the date %1 is out of the property-list range")
                                  .arg(dateTime.toString(Qt::ISODate)));
    const qint64 microseconds = (milliseconds - seconds * 1000) * 1000;
    return PlistNode(plist_new_date(int32_t(seconds), int32_t(microseconds)));
}

// Lets hashes share dictionaryFromMap. The map sorts its keys, so the output does not depend on
// the hash's iteration order.
QVariantMap mapFromHash(const QVariantHash& hash)
{
    QVariantMap map;
    for (auto entry = hash.constBegin(); entry != hash.constEnd(); ++entry)
        map.insert(entry.key(), entry.value());
    return map;
}

// The counterpart of variantFromNode. It goes by the exact stored type and does not try
// conversions, so a type without a case here is refused even if it could be turned into a string.
PlistNode nodeFromVariant(const QVariant& value, int depth)
{
    checkDepth(depth);
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return dictionaryFromMap(value.toMap(), depth);
    case QMetaType::QVariantHash:
        return dictionaryFromMap(mapFromHash(value.toHash()), depth);
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        // toList also turns a QStringList into a list of string variants, so it reads back as a
        // QVariantList.
        return arrayFromList(value.toList(), depth);
    case QMetaType::QString:
        return PlistNode(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistNode(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::Bool:
        return PlistNode(plist_new_bool(value.toBool()));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // A negative number is handed over as its two's complement, -7 as 2^64 - 7, and
        // scalarFromNode reverses this.
        return PlistNode(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::Double:
    case QMetaType::Float:
        return PlistNode(plist_new_real(value.toDouble()));
    case QMetaType::QDateTime:
        return dateFromDateTime(value.toDateTime());
    default:
        // An invalid QVariant has no type name, hence the fallback text.
        throw ConversionError(QStringLiteral("a value of type %1 cannot be stored in a property list")
                                  .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name()
                                                                                   : "(invalid)")));
    }
}

std::optional<PlistNode> nodeOrError(const QVariant& value, QString* error)
{
    try {
        return nodeFromVariant(value, 0);
    } catch (const ConversionError& conversionError) {
        return failed<PlistNode>(error, QString::fromStdString(conversionError.what()));
    }
}

// The two library functions are template arguments so that each form's serializer stays paired
// with the function that frees its buffer.
template <void (*Serialize)(plist_t, char**, uint32_t*), void (*Release)(char*)>
std::optional<QByteArray> serialized(const QVariant& value, QString* error)
{
    const std::optional<PlistNode> node = nodeOrError(value, error);
    if (!node)
        return std::nullopt;
    char* bytes = nullptr;
    uint32_t length = 0;
    Serialize(node->get(), &bytes, &length);
    // Serialize returns nothing, so a buffer left null is the only sign of failure.
    if (!bytes)
        return failed<QByteArray>(error, QStringLiteral("the property list could not be serialized"));
    QByteArray result(bytes, qsizetype(length));
    Release(bytes);
    return result;
}

} // namespace

std::optional<QVariant> PropertyList::fromData(const QByteArray& data, QString* error)
{
    if (data.isEmpty())
        return failed<QVariant>(error, QStringLiteral("the property list is empty"));
    // The limit also keeps the uint32_t casts below lossless, since 64 MiB is 67108864 bytes.
    if (data.size() > maximumFileSize)
        return failed<QVariant>(error, QStringLiteral("the property list is too large"));
    plist_t root = nullptr;
    if (plist_is_binary(data.constData(), uint32_t(data.size()))) {
        // Must run before plist_from_bin, which cannot be given such strings.
        if (BinaryPlistStrings::containNul(data))
            return failed<QVariant>(error, QStringLiteral("the property list holds a string with a NUL character"));
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    } else
        plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    const PlistNode owner(root);
    // Both parsers leave root null when they fail, so one check serves the two branches.
    if (!root)
        return failed<QVariant>(error, QStringLiteral("the data is not a valid property list"));
    try {
        return variantFromNode(root, 0);
    } catch (const ConversionError& conversionError) {
        return failed<QVariant>(error, QString::fromStdString(conversionError.what()));
    }
}

// fromData would also take XML, so the form is checked first; the remaining checks are left to
// fromData.
std::optional<QVariant> PropertyList::fromBinary(const QByteArray& data, QString* error)
{
    if (!plist_is_binary(data.constData(), uint32_t(data.size())))
        return failed<QVariant>(error, QStringLiteral("the data is not a binary property list"));
    return fromData(data, error);
}

std::optional<QByteArray> PropertyList::toXml(const QVariant& value, QString* error)
{
    return serialized<plist_to_xml, plist_to_xml_free>(value, error);
}

std::optional<QByteArray> PropertyList::toBinary(const QVariant& value, QString* error)
{
    return serialized<plist_to_bin, plist_to_bin_free>(value, error);
}

std::optional<QVariant> PropertyList::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed<QVariant>(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    // Checked before readAll so that a huge file is never loaded. fromData repeats the check on
    // the bytes actually read.
    if (file.size() > maximumFileSize)
        return failed<QVariant>(error, QStringLiteral("%1: the property list is too large").arg(path));
    // A separate text, so that the path can be put in front of it even when the caller passed no
    // error.
    QString reason;
    std::optional<QVariant> value = fromData(file.readAll(), &reason);
    if (!value)
        return failed<QVariant>(error, QStringLiteral("%1: %2").arg(path, reason));
    return value;
}

std::optional<QVariantMap> PropertyList::readDictionary(const QString& path, QString* error)
{
    const std::optional<QVariant> value = read(path, error);
    // read has already filled in the error.
    if (!value)
        return std::nullopt;
    if (value->typeId() != QMetaType::QVariantMap)
        return failed<QVariantMap>(error, QStringLiteral("%1: the property list is not a dictionary").arg(path));
    return value->toMap();
}

bool PropertyList::write(const QString& path, const QVariant& value, QString* error)
{
    // Converted before the file is touched, so a value that cannot be stored leaves the old file
    // alone.
    const std::optional<QByteArray> xml = toXml(value, error);
    if (!xml)
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit. If an earlier step
    // fails, commit is skipped and the destructor discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(*xml) != xml->size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
