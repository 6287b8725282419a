// GIO first: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "platform/linux/DesktopPointerStore.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace {

constexpr char kMouseSchema[] = "org.gnome.desktop.peripherals.mouse";
constexpr char kDoubleClickKey[] = "double-click";

// GNOME's settings daemon reads its mouse settings from GSettings and hands the double-click
// time on to every toolkit; GNOME keeps no wheel-lines setting.
class GnomePointerStore final : public DesktopPointerStore {
public:
    explicit GnomePointerStore(GSettingsSchema* schema) : m_schema(schema) {}
    ~GnomePointerStore() override { g_settings_schema_unref(m_schema); }
    GnomePointerStore(const GnomePointerStore&) = delete;
    GnomePointerStore& operator=(const GnomePointerStore&) = delete;

    bool setDoubleClickInterval(int milliseconds) override {
        if (!g_settings_schema_has_key(m_schema, kDoubleClickKey)) {
            return false;
        }
        GSettingsSchemaKey* key = g_settings_schema_get_key(m_schema, kDoubleClickKey);
        GVariant* value = g_variant_ref_sink(g_variant_new_int32(milliseconds));
        GSettings* settings = g_settings_new_full(m_schema, nullptr, nullptr);
        const bool applied =
            g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_INT32) &&
            g_settings_schema_key_range_check(key, value) &&
            g_settings_is_writable(settings, kDoubleClickKey) &&
            g_settings_set_value(settings, kDoubleClickKey, value);
        g_settings_sync();
        g_object_unref(settings);
        g_variant_unref(value);
        g_settings_schema_key_unref(key);
        return applied;
    }

private:
    GSettingsSchema* m_schema;
};

// Desktops that run GNOME's settings daemon name GNOME among their desktop names.
bool isGnomeSession() {
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").split(':');
    return desktops.contains("GNOME") || desktops.contains("Unity");
}

}  // namespace

std::unique_ptr<DesktopPointerStore> DesktopPointerStore::forCurrentSession() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = isGnomeSession() && source
                                  ? g_settings_schema_source_lookup(source, kMouseSchema, TRUE)
                                  : nullptr;
    if (!schema) {
        return std::make_unique<DesktopPointerStore>();
    }
    return std::make_unique<GnomePointerStore>(schema);
}
