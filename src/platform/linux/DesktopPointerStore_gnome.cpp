// GIO first: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "platform/linux/DesktopPointerStore.h"

namespace {

constexpr char kMouseSchema[] = "org.gnome.desktop.peripherals.mouse";
constexpr char kDoubleClickKey[] = "double-click";
constexpr char kSpeedKey[] = "speed";

// GNOME's settings daemon reads its mouse settings from GSettings and hands them on to the
// compositor and every toolkit; GNOME keeps no wheel-lines setting.
class GnomePointerStore final : public DesktopPointerStore {
public:
    explicit GnomePointerStore(GSettingsSchema* schema) : m_schema(schema) {}
    ~GnomePointerStore() override { g_settings_schema_unref(m_schema); }
    GnomePointerStore(const GnomePointerStore&) = delete;
    GnomePointerStore& operator=(const GnomePointerStore&) = delete;

    bool setDoubleClickInterval(int milliseconds) override {
        return write(kDoubleClickKey, g_variant_new_int32(milliseconds));
    }

    bool setPointerAcceleration(double acceleration) override {
        return write(kSpeedKey, g_variant_new_double(acceleration));
    }

    std::optional<double> pointerAcceleration() const override {
        if (!g_settings_schema_has_key(m_schema, kSpeedKey)) {
            return std::nullopt;
        }
        GSettings* settings = g_settings_new_full(m_schema, nullptr, nullptr);
        GVariant* value = g_settings_get_value(settings, kSpeedKey);
        std::optional<double> speed;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
            speed = g_variant_get_double(value);
        }
        g_variant_unref(value);
        g_object_unref(settings);
        return speed;
    }

private:
    // Takes the floating `value`; true only when the key exists with that type, its range holds
    // the value and the backend took it.
    bool write(const char* keyName, GVariant* floatingValue) {
        GVariant* value = g_variant_ref_sink(floatingValue);
        if (!g_settings_schema_has_key(m_schema, keyName)) {
            g_variant_unref(value);
            return false;
        }
        GSettingsSchemaKey* key = g_settings_schema_get_key(m_schema, keyName);
        GSettings* settings = g_settings_new_full(m_schema, nullptr, nullptr);
        const bool applied = g_variant_type_equal(g_settings_schema_key_get_value_type(key),
                                                  g_variant_get_type(value)) &&
                             g_settings_schema_key_range_check(key, value) &&
                             g_settings_is_writable(settings, keyName) &&
                             g_settings_set_value(settings, keyName, value);
        // Written through before the answer, so other programs read the new value at once.
        g_settings_sync();
        g_object_unref(settings);
        g_variant_unref(value);
        g_settings_schema_key_unref(key);
        return applied;
    }

    GSettingsSchema* m_schema;
};

}  // namespace

std::unique_ptr<DesktopPointerStore> DesktopPointerStore::gnome() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, kMouseSchema, TRUE) : nullptr;
    if (!schema) {
        return nullptr;
    }
    return std::make_unique<GnomePointerStore>(schema);
}
