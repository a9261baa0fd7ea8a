/*
 * Fills four rows of an otherwise null table and pairs it with one alternate image, all as nested
 * arrays whose meaning lies in their order.
 */
#include "testing/gallery_fixture.hpp"

namespace ostrel::testing {

nlohmann::json gallery_fixture() {
    using Json = nlohmann::json;
    const auto layer = [](const char* name, int thumbnail, int width, int flag, int height) {
        return Json::array({name, thumbnail, width, flag, height});
    };
    Json rows(458, nullptr);
    rows[0] = Json::array({0, Json::array({layer(kGalleryFirstImage, kGalleryFirstThumbnail, kGalleryFirstCanvasW, 0, kGalleryFirstCanvasH)})});
    // A row is a number followed by its array of layers, so even a single layer needs the inner
    // array.
    rows[GalleryFixtureRows::category_15] = Json::array({15, Json::array({layer("IMG1686", 759, 2106, 1, 1266)})});
    // The layers are deliberately listed out of name order. IMG1694 among them is also the image
    // that the alternates name.
    rows[GalleryFixtureRows::five_layers] =
        Json::array({0, Json::array({layer("IMG1691", 764, 2106, 0, 1266), layer("IMG1694", 767, 2106, 0, 1266),
                                     layer("IMG1693", 766, 2106, 0, 1266), layer("IMG1692", 765, 2106, 0, 1266),
                                     layer("IMG1695", 768, 2106, 0, 1266)})});
    rows[GalleryFixtureRows::last] =
        Json::array({0, Json::array({layer("IMG2581", 951, 1920, 0, 1080), layer("IMG4026", 1811, 1920, 0, 1080)})});
    // One entry of an image and its list of pictures; the explicit arrays keep both one-element
    // lists as lists.
    const Json alternates =
        Json::array({Json::array({kGalleryAlternateImage, Json::array({kGalleryAlternatePicture})})});
    return {{"gallery_rows", rows}, {"gallery_alternates", alternates}};
}

}  // namespace ostrel::testing
