#pragma once

namespace platform::graphics {

class CIImage;
class ColorSpace;
class GraphicsContext;
class Image;
class ImageContext;
class ImageRep;
class MultiImage;
struct AffineTransform;
struct Color;
struct EdgeInsets;
struct Pixel;
struct Point;
struct Rect;
struct Size;

}
